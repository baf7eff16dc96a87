// The observer slot; built only into the observed copy of the compiler.
#include "compile_observer.h"

namespace {
thread_local CompileObserver* current = nullptr;
}

CompileObserver* CurrentCompileObserver() { return current; }

CompileObserver* SetCompileObserver(CompileObserver* observer) {
    CompileObserver* before = current;
    current = observer;
    return before;
}
