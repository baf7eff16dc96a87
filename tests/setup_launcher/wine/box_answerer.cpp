// Answers the message boxes of other programs in the same Wine prefix and
// writes down each box as it was shown:
//   box owner=none caption=HEX text=HEX buttons=ok,cancel topmost=1
// (caption and text as the ANSI bytes, in hex). Usage:
//   box_answerer LOG ANSWER...
// Each ANSWER is "ok" or "cancel", optionally followed by
// ":swap=FOLDER=SOURCE", which first empties FOLDER and copies every file
// of SOURCE into it, as a user changes the disk before pressing OK. A box
// beyond the answers is written down and answered with Cancel. The
// program ends when LOG.stop exists, or after two minutes.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Answer {
    int button;
    std::string swapFolder, swapSource;
};

std::string Hex(const std::string& bytes) {
    std::string hex;
    char two[3];
    for (unsigned char c : bytes) {
        snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    return hex;
}

void Append(const std::string& path, const std::string& line) {
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

std::string TextOf(HWND window) {
    char text[4096] = {0};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

bool Shown(HWND control) {
    return control != nullptr && (GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

std::string Describe(HWND box) {
    std::string buttons;
    const struct {
        int id;
        const char* name;
    } kButtons[] = {{IDOK, "ok"},         {IDCANCEL, "cancel"}, {IDABORT, "abort"}, {IDRETRY, "retry"},
                    {IDIGNORE, "ignore"}, {IDYES, "yes"},       {IDNO, "no"}};
    for (const auto& b : kButtons) {
        if (Shown(GetDlgItem(box, b.id))) buttons += (buttons.empty() ? "" : ",") + std::string(b.name);
    }
    HWND owner = GetWindow(box, GW_OWNER);
    bool topmost = (GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    return "box owner=" + std::string(owner == nullptr ? "none" : "window") + " caption=" + Hex(TextOf(box)) +
           " text=" + Hex(TextOf(GetDlgItem(box, 0xFFFF))) + " buttons=" + buttons +
           " topmost=" + (topmost ? "1" : "0");
}

void Swap(const std::string& folder, const std::string& source) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((folder + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    search = FindFirstFileA((source + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                CopyFileA((source + "\\" + found.cFileName).c_str(), (folder + "\\" + found.cFileName).c_str(), FALSE);
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
}

struct Search {
    DWORD self;
    HWND box;
};

BOOL CALLBACK FindBox(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    char className[32] = {0};
    GetClassNameA(window, className, sizeof className);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (strcmp(className, "#32770") == 0 && process != search->self && IsWindowVisible(window) &&
        GetDlgItem(window, 0xFFFF) != nullptr) {
        search->box = window;
        return FALSE;
    }
    return TRUE;
}

Answer ParseAnswer(const std::string& token) {
    Answer answer;
    std::string button = token.substr(0, token.find(':'));
    answer.button = button == "ok" ? IDOK : IDCANCEL;
    size_t swap = token.find(":swap=");
    if (swap != std::string::npos) {
        std::string rest = token.substr(swap + 6);
        size_t split = rest.find('=');
        answer.swapFolder = rest.substr(0, split);
        answer.swapSource = split == std::string::npos ? "" : rest.substr(split + 1);
    }
    return answer;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: box_answerer LOG ANSWER...\n");
        return 2;
    }
    const std::string log = argv[1];
    const std::string stop = log + ".stop";
    std::vector<Answer> answers;
    for (int i = 2; i < argc; ++i) answers.push_back(ParseAnswer(argv[i]));
    Append(log + ".ready", "ready");

    size_t next = 0;
    const DWORD start = GetTickCount();
    while (GetFileAttributesA(stop.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 120000) {
        Search search = {GetCurrentProcessId(), nullptr};
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
        if (search.box == nullptr) {
            Sleep(50);
            continue;
        }
        Sleep(200);  // let the box finish drawing its controls
        Append(log, Describe(search.box));
        Answer answer = next < answers.size() ? answers[next] : Answer{IDCANCEL, "", ""};
        ++next;
        if (!answer.swapFolder.empty()) Swap(answer.swapFolder, answer.swapSource);
        HWND button = GetDlgItem(search.box, answer.button);
        if (button == nullptr) button = GetDlgItem(search.box, IDOK);  // a box with OK alone
        PostMessageA(search.box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
        for (int i = 0; i < 200 && IsWindow(search.box); ++i) Sleep(25);
    }
    return 0;
}
