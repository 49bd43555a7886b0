/*
 * Defines the Markdown highlighting patterns. Each class passes a regular expression to
 * MarkdownHighlightingPattern, and its format() returns a newly made TextFormat for the matches.
 * Because makeFormat allocates on every call, a caller may change one format without touching
 * another. Lists, code blocks and quotes add paddings in character units, and code and quotes
 * share one grey.
 */
#include "OrvTextView/MarkdownTextView/MarkdownHighlightingPatterns.h"

namespace orv {

namespace {

// Code and quotes: a grey that still reads at 4.5:1 on a light ground as smoothed letters
// draw it (#616161 is 6:1 as a colour on white; a dark ground lifts it, see OrvTextView).
const Color gray { .red = 0.38, .green = 0.38, .blue = 0.38, .alpha = 1 };

// A new shared object on every call; nothing is cached between patterns.
TextFormatPtr makeFormat(bool bold, bool italic)
{
    auto format = std::make_shared<TextFormat>();
    format->isBold = bold;
    format->isItalic = italic;
    return format;
}

TextFormatPtr listFormat(double leftPadding)
{
    auto format = makeFormat(false, false);
    format->topPadding = FontSize::characters(0.4);
    format->bottomPadding = FontSize::characters(0.4);
    format->leftPadding = FontSize::characters(leftPadding);
    format->firstLineLeftPadding = FontSize::points(0);
    return format;
}

} // namespace

// Group 1 is the text between the triple asterisks, and it cannot contain '*'.
BoldItalicMDHighlightingPattern::BoldItalicMDHighlightingPattern()
    : MarkdownHighlightingPattern(uR"((?<=[^\*])\*{3}(?!:\w)([^*]+)(?!:\w)\*{3})")
{
}
TextFormatPtr BoldItalicMDHighlightingPattern::format() const
{
    return makeFormat(true, true);
}

BoldMDHighlightingPattern::BoldMDHighlightingPattern()
    : MarkdownHighlightingPattern(uR"((?<=[^\*])\*{2}(?!:\w)([^*]+)(?!:\w)\*{2})")
{
}
TextFormatPtr BoldMDHighlightingPattern::format() const
{
    return makeFormat(true, false);
}

// Group 1 is the block's contents, which cannot contain a backtick.
CodeBlockMDHighlightingPattern::CodeBlockMDHighlightingPattern()
    : MarkdownHighlightingPattern(uR"(```\s*(.[^`]+)\s*```)")
{
}
TextFormatPtr CodeBlockMDHighlightingPattern::format() const
{
    auto format = makeFormat(false, false);
    format->color = gray;
    format->topPadding = FontSize::characters(0.3);
    format->bottomPadding = FontSize::characters(0.3);
    format->leftPadding = FontSize::characters(4);
    return format;
}

// The opening backtick must follow either the start or a character other than a backtick.
CodeMDHighlightingPattern::CodeMDHighlightingPattern()
    : MarkdownHighlightingPattern(uR"((?<=^|[^\`])`{1}(?!:\w)([^`]+)(?!:\w)`{1})")
{
}
TextFormatPtr CodeMDHighlightingPattern::format() const
{
    auto format = makeFormat(false, false);
    format->color = gray;
    return format;
}

// One to five '#' followed by a space. Group 1 is the hashes and group 2 is the heading text.
HeaderMDHighlightingPattern::HeaderMDHighlightingPattern()
    : MarkdownHighlightingPattern(uR"((\#{1,5})\ (.+?)$)")
{
}
TextFormatPtr HeaderMDHighlightingPattern::format() const
{
    return makeFormat(true, false);
}

// The (?!^) keeps the single asterisk from matching at the very start.
ItalicMDHighlightingPattern::ItalicMDHighlightingPattern()
    : MarkdownHighlightingPattern(uR"((?!^)(?<=[^\*])\*{1}(?!:\w)([^*]+)(?!:\w)\*{1})")
{
}
TextFormatPtr ItalicMDHighlightingPattern::format() const
{
    return makeFormat(false, true);
}

// A list item starts with '*' or '-' followed by a space.
ListElementMDHighlightingPattern::ListElementMDHighlightingPattern()
    : MarkdownHighlightingPattern(uR"(^[*-]\ .+?$)")
{
}
TextFormatPtr ListElementMDHighlightingPattern::format() const
{
    return listFormat(2);
}

// A numbered item is digits, then '.' and a space.
NumericListElementMDHighlightingPattern::NumericListElementMDHighlightingPattern()
    : MarkdownHighlightingPattern(uR"(^\d+\.\ .+?$)")
{
}
TextFormatPtr NumericListElementMDHighlightingPattern::format() const
{
    return listFormat(3);
}

QuoteMDHighlightingPattern::QuoteMDHighlightingPattern()
    : MarkdownHighlightingPattern(uR"(^\>\ (.+?)$)")
{
}
// Quotes are italic grey, with one character of padding above and below and two on the left.
TextFormatPtr QuoteMDHighlightingPattern::format() const
{
    auto format = makeFormat(false, true);
    format->color = gray;
    format->topPadding = FontSize::characters(1);
    format->bottomPadding = FontSize::characters(1);
    format->leftPadding = FontSize::characters(2);
    format->firstLineLeftPadding = FontSize::characters(0);
    return format;
}

} // namespace orv
