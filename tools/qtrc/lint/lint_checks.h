// The checks lint has, each named once: `Check` picks a row of the check
// table (kLintChecks, lint.h), and a finding takes its name and severity
// from that row, so a misspelt check does not compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lint.h"

// In the order of kLintChecks: --list-checks and the rule lists of JSON
// and SARIF print them so.
enum class Check {
    UnknownKeyword,
    KeywordTooLong,
    SwallowedStatement,
    MissingValue,
    ListOverflow,
    RepeatedStatement,
    TextCut,
    LineTooLong,
    NumberSign,
    HexPrefix,
    NumberJunk,
    NumberWrap,
    FractionDropped,
    NumberQuotes,
    MalformedNumber,
    MissingQuote,
    UnclosedQuote,
    PercentInQuotes,
    MissingLineEnd,
    ZeroByte,
    ByteOrderMark,
    EmptyFile,
    MissingStar,
    SecondStatement,
    TextBeforeQuote,
    QuotedNumberText,
    InnerByteOrderMark,
    InvisibleCharacter,
    DefaultUnmatched,
    Utf16File,
    Utf8Text,
    FullWidthForm,
    BadDirective,
};

const CheckInfo& InfoOf(Check check);

// A finding of `check` at `offset`, over `length` bytes (0: a place only).
Diagnostic Finding(Check check, uint32_t offset, std::string message, size_t length = 0);
