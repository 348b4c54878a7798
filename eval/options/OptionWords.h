#pragma once

#include <cstddef>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/utility/NumberText.h"
#include "core/utility/StringUtils.h"

// The evaluation programs read their command lines themselves: they stay independent of the
// command-line framework of the tools they measure. They read each word much as tarno does.
namespace Veskor::EvalOptions {

// The most threads a program takes: a count above it is a slip, not a plan, and every thread is
// started.
inline constexpr unsigned kMostThreads = 4096;

// A wrong call: the program prints the message and its usage, and exits 1.
class UsageError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// The words of a command line, read much as tarno reads its own: "--name value", "--name=value"
// and, for a one-letter name, "-j value", "-j8" and "-j=8"; "--" ends the options, and "-" alone or
// a word without a leading '-' is a positional argument. A value taken from the next word must not
// look like an option ("-x"); a number ("-5", and unlike tarno "-.5") is a value, which the number
// reader judges.
// Every error is a UsageError naming the option as typed.
class OptionWords
{
public:
    // `letters` gives the long name of each one-letter name ('j' for "num-threads").
    explicit OptionWords(std::vector<std::string> args, std::map<char, std::string> letters = {})
        : args_{std::move(args)}
        , letters_{std::move(letters)}
    {}

    // Moves to the next word; false after the last.
    bool Next()
    {
        if (++index_ >= args_.size()) return false;
        const std::string& word = args_[index_];
        glued_.reset();
        option_ = !optionsEnded_ && word.size() > 1 && word.front() == '-';
        if (option_ && word == "--") {
            optionsEnded_ = true;
            return Next();
        }
        if (!option_) return true;
        if (word[1] == '-') {
            const auto equals = word.find('=');
            typed_ = word.substr(0, equals);
            name_ = typed_.substr(2);
            if (equals != std::string::npos) glued_ = word.substr(equals + 1);
            return true;
        }
        typed_ = word.substr(0, 2);
        const auto letter = letters_.find(word[1]);
        if (letter == letters_.end()) throw UsageError{"unknown option " + Utility::EscapedText(word)};
        name_ = letter->second;
        if (word.size() > 2) glued_ = word.substr(word[2] == '=' ? 3 : 2);
        return true;
    }

    // The current word is an option; else it is a positional argument, Word().
    bool IsOption() const { return option_; }
    const std::string& Word() const { return args_[index_]; }

    // The option's long name, without dashes.
    const std::string& Name() const { return name_; }

    // The refusal of the current option as unknown.
    UsageError Unknown() const { return UsageError{"unknown option " + Utility::EscapedText(typed_)}; }

    // The option's value: the text glued to it, else the next word.
    std::string Value()
    {
        if (glued_) return *glued_;
        const bool next = index_ + 1 < args_.size();
        const std::string* word = next ? &args_[index_ + 1] : nullptr;
        if (!word || (word->size() > 1 && word->front() == '-' && !IsNumberStart((*word)[1])))
            throw UsageError{"option " + Typed() + " needs a value"};
        ++index_;
        return *word;
    }

    // A switch takes no value.
    void NoValue() const
    {
        if (glued_) throw UsageError{"option " + Typed() + " takes no value"};
    }

    // A switch that takes "true" or "false" after '=', or as the next word; alone it is true.
    bool Switch()
    {
        std::optional<std::string> value = glued_;
        if (!value && index_ + 1 < args_.size() && IsBool(args_[index_ + 1])) value = args_[++index_];
        if (value && !IsBool(*value))
            throw UsageError{"option " + Typed() + " takes true or false, got '" + Utility::EscapedText(*value) + "'"};
        return !value || *value == "true";
    }

    // The value as an Int held to [least, most], read by the tools' own number reader
    // (core/utility/NumberText.h), so that a word means one number to every program.
    template <typename Int>
    Int Integer(Int least = std::numeric_limits<Int>::lowest(), Int most = std::numeric_limits<Int>::max())
    {
        const std::string text = Value();
        try {
            return Utility::IntegerOptionNumber<Int>(typed_, text, least, most);
        } catch (const std::logic_error& e) {
            throw UsageError{e.what()};
        }
    }

    // The value as a double, read as Integer reads.
    double Float()
    {
        const std::string text = Value();
        try {
            return Utility::FloatOptionNumber(typed_, text);
        } catch (const std::logic_error& e) {
            throw UsageError{e.what()};
        }
    }

    // The option as typed, escaped: "-j", "--reads".
    std::string Typed() const { return Utility::EscapedText(typed_); }

private:
    static bool IsNumberStart(char c) { return (c >= '0' && c <= '9') || c == '.'; }
    static bool IsBool(const std::string& word) { return word == "true" || word == "false"; }

    std::vector<std::string> args_;
    std::map<char, std::string> letters_;
    std::size_t index_ = static_cast<std::size_t>(-1);
    bool optionsEnded_ = false;
    bool option_ = false;
    std::string typed_;
    std::string name_;
    std::optional<std::string> glued_;
};

}  // namespace Veskor::EvalOptions
