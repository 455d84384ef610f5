#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// A shell-style pattern: "*" any run of characters within one path component, "**" any run
// across components too ("**/" also none), "?" one character, "[a-z]" and "[!a-z]" one of a
// set or not; anything else itself. "/" separates components, in the pattern and, with the
// system's separator too, in the text. Windows compares letters without regard to case, as
// its file names do. As in .gitignore, a leading "/" makes it a path pattern ("/docs" is
// only the listed folder's own docs) and a final "/" keeps it to folders.
class GlobPattern {
  public:
    // Throws std::invalid_argument saying why, for a pattern that can match nothing: "/"
    // alone, an empty name ("a//b"), an empty set "[]", a backwards range "[z-a]".
    explicit GlobPattern(std::string_view pattern);

    bool matches(std::string_view text) const;
    // Whether the pattern holds a "/", and so is meant for a path rather than a name.
    bool forPath() const { return forPath_; }
    // Whether it ended in "/", and so is compared with folders only.
    bool foldersOnly() const { return foldersOnly_; }
    const std::string& text() const { return text_; }

  private:
    struct Token {
        enum class Kind { kChar, kAny, kSet, kStar, kStars, kStarsSlash };
        explicit Token(Kind k, char character = 0) : kind(k), c(character) {}
        Kind kind;
        char c = 0;
        // For a set: pairs of first and last character, and whether it is negated.
        std::string ranges;
        bool negated = false;
    };

    bool matchesChar(const Token& token, char c) const;

    std::string text_;
    std::vector<Token> tokens_;
    bool forPath_ = false;
    bool foldersOnly_ = false;
    // A pattern "*" followed by plain characters: the text's end compared at once.
    bool suffixOnly_ = false;
    std::string suffix_;
    // The plain characters the pattern starts with, which a text must start with too.
    std::string prefix_;
};

}  // namespace quorvane
