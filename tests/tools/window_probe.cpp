// Drives the real program under Wine for the checks that start it, through the system's own
// input queue, as a user would:
//   window_probe show CAPTION       waits for the window and prints the size of its client
//                                   area, then its screen rectangle (left top right bottom)
//   window_probe click CAPTION X Y  clicks at X Y of the window's client area
//   window_probe answer CAPTION VK  waits for a message box over the window (the window is
//                                   then disabled) and presses the virtual key VK in it
// Each waits up to a minute and exits 1 when nothing came.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Found {
    const char* caption;
    std::vector<HWND> enabled;
    std::vector<HWND> disabled;
};

BOOL CALLBACK collect(HWND window, LPARAM data) {
    auto* found = reinterpret_cast<Found*>(data);
    char text[256] = {};
    if (IsWindowVisible(window) && GetWindowTextA(window, text, sizeof text) > 0 &&
        std::strcmp(text, found->caption) == 0) {
        (IsWindowEnabled(window) ? found->enabled : found->disabled).push_back(window);
    }
    return TRUE;
}

Found find(const char* caption) {
    Found found{caption, {}, {}};
    EnumWindows(collect, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The main window while nothing is over it; with `overWindow`, the box over the disabled one.
HWND waitFor(const char* caption, bool overWindow) {
    for (int tries = 0; tries < 600; ++tries) {
        const Found found = find(caption);
        if (!overWindow && found.enabled.size() == 1 && found.disabled.empty()) {
            return found.enabled.front();
        }
        if (overWindow && found.enabled.size() == 1 && !found.disabled.empty()) {
            return found.enabled.front();
        }
        Sleep(100);
    }
    std::fprintf(stderr, "no %s \"%s\" was shown\n", overWindow ? "message box over" : "window",
                 caption);
    return nullptr;
}

void send(INPUT input) {
    SendInput(1, &input, sizeof input);
    Sleep(50);
}

void bringForward(HWND window) {
    SetForegroundWindow(window);
    SetActiveWindow(window);
    Sleep(200);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_probe show|click|answer CAPTION [...]\n");
        return 2;
    }
    const char* action = argv[1];
    const char* caption = argv[2];
    if (std::strcmp(action, "show") == 0) {
        const HWND window = waitFor(caption, false);
        RECT client;
        RECT whole;
        if (window == nullptr || !GetClientRect(window, &client) ||
            !GetWindowRect(window, &whole)) {
            return 1;
        }
        std::printf("%ld %ld\n%ld %ld %ld %ld\n", client.right - client.left,
                    client.bottom - client.top, whole.left, whole.top, whole.right, whole.bottom);
        return 0;
    }
    if (std::strcmp(action, "click") == 0 && argc == 5) {
        const HWND window = waitFor(caption, false);
        if (window == nullptr) {
            return 1;
        }
        POINT at{std::atoi(argv[3]), std::atoi(argv[4])};
        ClientToScreen(window, &at);
        bringForward(window);
        SetCursorPos(at.x, at.y);
        Sleep(100);
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        send(input);
        input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
        send(input);
        return 0;
    }
    if (std::strcmp(action, "answer") == 0 && argc == 4) {
        const HWND box = waitFor(caption, true);
        if (box == nullptr) {
            return 1;
        }
        bringForward(box);
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = static_cast<WORD>(std::strtol(argv[3], nullptr, 0));
        send(input);
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        send(input);
        return 0;
    }
    std::fprintf(stderr, "unknown action %s\n", action);
    return 2;
}
