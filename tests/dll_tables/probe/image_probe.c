// A tiny DLL that shows the image check at work: built once as the
// shipped DLLs are, and once for each fault with one option changed. It
// imports a function and carries a resource, as the shipped DLLs do, so
// their directories are in the image to be checked.
int __stdcall DllMain(void* module, unsigned long reason, void* reserved) {
    (void)module, (void)reason, (void)reserved;
    return 1;
}

__declspec(dllimport) unsigned long __stdcall GetTickCount(void);
unsigned long Ticks(void) { return GetTickCount(); }

// A P6 build makes this a cmov.
int Smaller(int a, int b) { return a < b ? a : b; }

// An SSE build does this in an xmm register.
double Half(double x) { return x / 2; }
