/*
 * Compiles a shell-style pattern into a list of tokens once, then tests texts against it. The
 * constructor strips a leading and a final "/", rejects patterns that can match nothing, tokenizes
 * the rest, and records the plain characters the pattern starts with and, for "*" followed only by
 * plain characters, its suffix. matches() takes the suffix shortcut or checks the prefix, then
 * runs one pass per token over a row of flags, one per text position. Letters are folded to lower
 * case only where the platform separator is a backslash.
 */
#include "listing/glob_pattern.h"

#include <stdexcept>
#include <string>

#include "platform/paths.h"

namespace quorvane {

namespace {

// Names on Windows compare without regard to (ASCII) case.
constexpr bool kCaseless = kSeparator == '\\';

// A "/" always separates; so does the platform separator where it differs.
bool isSeparator(char c) {
    return c == '/' || c == kSeparator;
}

// Only A–Z are lowered, and only on caseless systems; both pattern and text go through this, so
// folded values compare without regard to case.
char folded(char c) {
    return kCaseless && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

GlobPattern::GlobPattern(std::string_view pattern) : text_(pattern) {
    // As in .gitignore: a leading "/" ties the pattern to the listed folder, a final one
    // keeps it to folders. Neither is left to match, as no path below holds them.
    if (!pattern.empty() && pattern.front() == '/') {
        forPath_ = true;
        pattern.remove_prefix(1);
    }
    if (!pattern.empty() && pattern.back() == '/') {
        foldersOnly_ = true;
        pattern.remove_suffix(1);
    }
    // "/" alone is empty after both strips and throws; an empty pattern passes with no tokens and
    // matches only an empty text.
    if (pattern.empty() && !text_.empty()) {
        throw std::invalid_argument("\"" + text_ + "\" holds no name, and matches nothing");
    }
    // After the strips, "//x" or "x//" still leave a "/" at an end, and "a//b" holds "//".
    if (!pattern.empty() &&
        (pattern.front() == '/' || pattern.back() == '/' || pattern.find("//") != pattern.npos)) {
        throw std::invalid_argument("\"" + text_ +
                                    "\" has an empty name between two \"/\", and matches nothing");
    }
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '*') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '*') {
                ++i;
                if (i + 1 < pattern.size() && pattern[i + 1] == '/') {
                    ++i;
                    tokens_.emplace_back(Token::Kind::kStarsSlash);
                } else {
                    tokens_.emplace_back(Token::Kind::kStars);
                }
            } else {
                tokens_.emplace_back(Token::Kind::kStar);
            }
        } else if (c == '?') {
            tokens_.emplace_back(Token::Kind::kAny);
        } else if (c == '[') {
            Token set(Token::Kind::kSet);
            std::size_t j = i + 1;
            if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) {
                set.negated = true;
                ++j;
            }
            // A "]" right after the opening is one of the set.
            const std::size_t close = j < pattern.size() ? pattern.find(']', j + 1) : pattern.npos;
            if (close == std::string_view::npos) {
                // "[]" with no later "]" throws; "[!]" does not, and becomes the three plain
                // characters "[", "!" and "]".
                if (!set.negated && j < pattern.size() && pattern[j] == ']') {
                    throw std::invalid_argument("\"" + text_ +
                                                "\" holds the empty set \"[]\", which matches "
                                                "no character");
                }
                // No set then: the "[" is itself.
                tokens_.emplace_back(Token::Kind::kChar, c);
                continue;
            }
            for (; j < close; ++j) {
                const char first = folded(pattern[j]);
                char last = first;
                // A "-" is a range only with a character on each side before the "]": "[a-]" holds
                // "a" and "-".
                if (j + 2 < close && pattern[j + 1] == '-') {
                    last = folded(pattern[j + 2]);
                    j += 2;
                }
                // Ends are compared after folding, so on caseless systems "[Z-a]" is backwards
                // while elsewhere it is not.
                if (last < first) {
                    throw std::invalid_argument(
                        "\"" + text_ + "\" holds the range \"" + std::string(1, pattern[j - 2]) +
                        "-" + std::string(1, pattern[j]) +
                        "\", which runs backwards and matches no character");
                }
                // Each member is stored as a first and last pair: "[ac-e]" becomes "aace".
                set.ranges += first;
                set.ranges += last;
            }
            tokens_.push_back(std::move(set));
            // The loop's own increment then steps past the "]".
            i = close;
        } else {
            // A "/" inside the pattern makes it a path pattern too.
            forPath_ = forPath_ || c == '/';
            tokens_.emplace_back(Token::Kind::kChar, folded(c));
        }
    }
    for (const Token& token : tokens_) {
        if (token.kind != Token::Kind::kChar) {
            break;
        }
        prefix_ += token.c;
    }
    // Kept only while every token after the first "*" is a plain character other than "/": "*.txt"
    // gives suffix ".txt".
    suffixOnly_ = !tokens_.empty() && tokens_[0].kind == Token::Kind::kStar;
    for (std::size_t i = 1; suffixOnly_ && i < tokens_.size(); ++i) {
        suffixOnly_ = tokens_[i].kind == Token::Kind::kChar && tokens_[i].c != '/';
        suffix_ += tokens_[i].c;
    }
}

bool GlobPattern::matchesChar(const Token& token, char c) const {
    switch (token.kind) {
        case Token::Kind::kChar:
            // A pattern "/" meets either separator; token.c was folded when built.
            return token.c == '/' ? isSeparator(c) : token.c == folded(c);
        case Token::Kind::kAny:
            return !isSeparator(c);
        case Token::Kind::kSet: {
            if (isSeparator(c)) {
                return false;
            }
            const char f = folded(c);
            bool in = false;
            for (std::size_t i = 0; i + 1 < token.ranges.size() && !in; i += 2) {
                in = token.ranges[i] <= f && f <= token.ranges[i + 1];
            }
            // Inverted for a negated set: "[!a-c]" takes "d" but not "b"; a separator is never
            // taken either way.
            return in != token.negated;
        }
        default:
            return false;
    }
}

bool GlobPattern::matches(std::string_view text) const {
    // Same result as the token passes: "*.txt" matches "a.txt" but not "d/a.txt", whose part
    // before the suffix holds a separator.
    if (suffixOnly_) {
        if (text.size() < suffix_.size()) {
            return false;
        }
        const std::string_view end = text.substr(text.size() - suffix_.size());
        for (std::size_t i = 0; i < end.size(); ++i) {
            if (isSeparator(end[i]) || folded(end[i]) != suffix_[i]) {
                return false;
            }
        }
        // The star takes no separator either.
        for (std::size_t i = 0; i < text.size() - suffix_.size(); ++i) {
            if (isSeparator(text[i])) {
                return false;
            }
        }
        return true;
    }
    // A cheap rejection only; the token passes below still start from position 0.
    if (text.size() < prefix_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix_.size(); ++i) {
        if (prefix_[i] == '/' ? !isSeparator(text[i]) : prefix_[i] != folded(text[i])) {
            return false;
        }
    }
    // matched[j]: the tokens so far match the first j characters. One pass per token keeps
    // any pattern linear in the text's length.
    thread_local std::vector<char> matched;
    thread_local std::vector<char> next;
    // Reused per thread to save allocation; matched[0] is set because no tokens yet match the
    // empty start.
    matched.assign(text.size() + 1, 0);
    next.assign(text.size() + 1, 0);
    matched[0] = 1;
    for (const Token& token : tokens_) {
        switch (token.kind) {
            case Token::Kind::kStar:
            case Token::Kind::kStars: {
                // next[j] holds if the star took nothing (matched[j]) or extends a match ending at
                // j-1 by one character. "a*" on "ab/c": after "a" matched is 1 at 1 only; the star
                // gives 1 at 1 and 2, stops at "/", so the end is not reached.
                const bool crosses = token.kind == Token::Kind::kStars;
                next[0] = matched[0];
                for (std::size_t j = 1; j <= text.size(); ++j) {
                    next[j] = matched[j] || (next[j - 1] && (crosses || !isSeparator(text[j - 1])));
                }
                break;
            }
            case Token::Kind::kStarsSlash: {
                // None, or anything up to and including a separator.
                bool before = false;
                next[0] = matched[0];
                for (std::size_t j = 1; j <= text.size(); ++j) {
                    before = before || matched[j - 1];
                    next[j] = matched[j] || (before && isSeparator(text[j - 1]));
                }
                break;
            }
            default:
                // A single-character token takes exactly one character, so no match ends at
                // position 0.
                next[0] = 0;
                for (std::size_t j = 1; j <= text.size(); ++j) {
                    next[j] = matched[j - 1] && matchesChar(token, text[j - 1]);
                }
                break;
        }
        // Every entry of next is rewritten by the next token, so the stale values left by the swap
        // do no harm.
        matched.swap(next);
    }
    return matched[text.size()] != 0;
}

}  // namespace quorvane
