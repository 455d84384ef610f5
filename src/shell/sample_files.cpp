#include "shell/sample_files.h"

#include <vector>

#include "listing/file_facts.h"
#include "platform/paths.h"
#include "text/utf8.h"

namespace quorvane {

namespace {

constexpr const char* kSnapshotKey = "Snapshot";
constexpr const char* kOpenSamplesQuestion =
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?";

std::string samplesFolder(const std::string& programFolder) {
    return programFolder + kSeparator + "Samples";
}

// The scrambled text is a string of bytes 1 to 255, one character per byte. The store holds
// texts, so each byte goes in as the character with that code (its Latin-1 reading) and
// travels through the store's UTF-8 interface; reading it back turns each character into its
// code again. Storing the raw bytes instead would make most scrambled texts invalid UTF-8.
std::string bytesToStored(const std::string& bytes) {
    std::string utf8;
    utf8.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        appendUtf8(utf8, static_cast<unsigned char>(ch));
    }
    return utf8;
}

// A character above 255, or a byte that is not valid UTF-8, cannot come from us; it reads as
// "?" like any character the code page cannot represent.
std::string storedToBytes(const std::string& utf8) {
    std::string bytes;
    bytes.reserve(utf8.size());
    for (const char32_t code : decodeUtf8(utf8)) {
        bytes += code <= 0xFF ? static_cast<char>(code) : '?';
    }
    return bytes;
}

// The codes wrap within 1..255, so a text of bytes 1 to 255 never scrambles to a 0 byte.
// Any length is scrambled: a long sample list must not fail and leave nothing recorded.
template <typename Combine>
std::string applyKey(const std::string& text, const std::string& key, EventPump& events,
                     Combine combine) {
    std::string out;
    out.reserve(text.size());
    std::size_t k = 0;
    for (const char ch : text) {
        events.processEvents();
        const int c = static_cast<unsigned char>(ch);
        // An empty key reads as code 0 and leaves the text unchanged.
        const int kc = static_cast<unsigned char>(key[k]);
        if (++k >= key.size()) {
            k = 0;
        }
        out += static_cast<char>(combine(c, kc));
    }
    return out;
}

}  // namespace

std::string ScrambleText(const std::string& text, const std::string& key, EventPump& events) {
    return applyKey(text, key, events, [](int c, int kc) {
        const int v = c + kc;
        return v > 255 ? v - 255 : v;
    });
}

std::string UnscrambleText(const std::string& text, const std::string& key, EventPump& events) {
    return applyKey(text, key, events, [](int c, int kc) {
        const int v = c - kc;
        return v < 1 ? v + 255 : v;
    });
}

void RecordSampleFiles(SettingsStore& settings, const std::string& programFolder,
                       EventPump& events) {
    const std::string folder = samplesFolder(programFolder);
    // A missing Samples folder records an empty list; other search failures reach the caller.
    const std::vector<std::string> names =
        IsFolder(folder) ? GetFolderFiles(folder, "*.*") : std::vector<std::string>{};
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty()) {
            list += '|';
        }
        // A "|" inside a path is doubled. A record never held two in a row before (no
        // path is empty), so records written without this read the same.
        for (const char ch : folder + kSeparator + name) {
            list += ch;
            if (ch == '|') {
                list += '|';
            }
        }
    }
    settings.saveSetting(kSnapshotKey, bytesToStored(ScrambleText(list, kSampleKey, events)));
}

bool ListHasItem(FolderList& list, const std::string& text) {
    bool found = false;
    const int n = list.count();
    for (int i = 1; i <= n; ++i) {
        if (list.itemText(i) == text) {
            found = true;
        }
    }
    return found;
}

void LoadSampleFiles(FolderList& list, SettingsStore& settings, Dialogs& dialogs,
                     DesktopLauncher& launcher, const std::string& programFolder,
                     EventPump& events) {
    const std::string stored = settings.getSetting(kSnapshotKey, kDefaultFalse);
    const std::string paths = UnscrambleText(storedToBytes(stored), kSampleKey, events);
    if (!paths.empty()) {
        std::string piece;
        const auto take = [&] {
            if (PathExists(piece) && !ListHasItem(list, piece)) {
                list.append(piece);
            }
            piece.clear();
        };
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (paths[i] != '|') {
                piece += paths[i];
            } else if (i + 1 < paths.size() && paths[i + 1] == '|') {
                piece += '|';
                ++i;
            } else {
                take();
            }
        }
        take();
    }
    if (dialogs.messageBox(kOpenSamplesQuestion, mb::kYesNo, "") == mb::kYes) {
        launcher.openFolder(samplesFolder(programFolder) + kSeparator);
    }
}

}  // namespace quorvane
