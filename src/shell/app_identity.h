#pragma once

#include <string>

namespace quorvane {

inline constexpr const char* kProductName = "Quorvane";
inline constexpr const char* kVendorHost = "www.tellwyn.example";

// Location texts of the window's command procedures in error reports.
inline constexpr const char* kFormLoadLocation = "in Quorvane2021/08/31.Form1.Form_Load ";
inline constexpr const char* kSamplesLocation = "in Quorvane2021/08/31.Form1.PushButton2_Click ";
inline constexpr const char* kAddFolderLocation = "in Quorvane2021/08/31.Form1.PushButton3_Click ";
inline constexpr const char* kHelpLocation = "in Quorvane2021/08/31.Form1.PushButton4_Click ";
inline constexpr const char* kClearListLocation = "in Quorvane2021/08/31.Form1.PushButton5_Click ";

// "http://" + the vendor host + `path`.
inline std::string VendorAddress(const std::string& path) {
    return std::string("http://") + kVendorHost + path;
}

// The application title: the product name cut at blanks until it fits in 40 characters.
std::string AppTitleFor(const std::string& productName);

// The help message: two sentences, each with a vendor address, separated by CR CR.
std::string HelpMessageText();

}  // namespace quorvane
