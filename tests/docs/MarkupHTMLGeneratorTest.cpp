/*
 * GoogleTest cases for MarkupHTMLGenerator, which turns description markup into an HTML fragment
 * through a chain of filters. Table-driven cases compare whole outputs, both for the generator and
 * for single filters. noExpanders makes every example show an empty output. A nesting check
 * compares the tags the fragment writes with the tree that libxml2's HTML parser builds from it. A
 * randomized test feeds twenty thousand generated markups through the generator and that check. A
 * last test pins the number of filters and the type at several positions in the chain.
 */
#include "docs/MarkupHTMLGenerator.h"
#include "docs/MarkupFilters.h"
#include "expansion/ExpanderController.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace quillet {
namespace {

// Pages in these tables have no expander to expand with: examples show an empty output.
MarkupFilterOptions noExpanders()
{
    // No expander is given, and the library is a default-constructed ExpanderController, so
    // examples cannot be expanded.
    return MarkupFilterOptions { .expander = nullptr, .library = std::make_shared<const ExpanderController>() };
}

struct MarkupCase {
    const char* name;
    std::u16string markup;
    std::u16string html;
};

// Lets GoogleTest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const MarkupCase& c, std::ostream* out)
{
    *out << c.name;
}

class MarkupGeneration : public testing::TestWithParam<MarkupCase> { };

TEST_P(MarkupGeneration, RendersTheDescriptionAsHTML)
{
    const auto& c = GetParam();
    const icu::UnicodeString markup = u16(c.markup);
    // A fresh generator for each case, so no state is carried from one case to the next.
    EXPECT_EQ(MarkupHTMLGenerator().generate(markup, noExpanders()), u16(c.html));
}

// The example wrapper: the example's escaped text goes between these two strings. The expanded
// side holds only the cursor mark, because no expander runs.
constexpr const char16_t* emptyExample = u"<div class=\"example\"><code class=\"expanding\">";
constexpr const char16_t* emptyOutput = u"</code><code class=\"expanded\"><span class=\"cursor\">_</span></code></div>";

// The name lambda turns each case's name into its test name, so each name must be a valid
// identifier. Cases such as "StoredBackslashNIsALineBreak" take a literal backslash followed by
// 'n' as a line break.
INSTANTIATE_TEST_SUITE_P(Markup, MarkupGeneration,
    testing::Values(MarkupCase { "EmptyDescriptionGivesEmptyFragment", u"", u"" },
        MarkupCase { "StoredBackslashNIsALineBreak", u"abc\\ndef", u"<p>abc</p>\n<p>def</p>" },
        MarkupCase { "ShortLineIsNoParagraph", u"Hi", u"Hi" },
        MarkupCase { "AngleBracketsOfTextAreEscaped", u"x < y", u"<p>x &lt; y</p>" },
        MarkupCase { "AmpersandStaysForEntities", u"Tom &amp; Jerry", u"<p>Tom &amp; Jerry</p>" },
        MarkupCase { "LineStartingWithBracketButNoExampleIsEscaped", u">x <b>", u"&gt;x &lt;b&gt;" },
        MarkupCase { "BracketAndBlankAloneIsNoExample", u"> ", u"&gt; " },
        MarkupCase {
            "MarkupInjectionIsShownAsText", u"<script>alert(1)</script>", u"&lt;script&gt;alert(1)&lt;/script&gt;" },
        MarkupCase {
            "BulletRunBecomesOneList", u"* a\n* b\nnext line", u"<ul><li>a</li><li>b</li></ul>\n<p>next line</p>" },
        MarkupCase { "CodeBlockRightAfterAListKeepsItsFirstLine", u"* a\n    one\n    two",
            u"<ul><li>a</li></ul>\n<div class=\"code-block\"><code class=\"block\">one<br/>two</code></div>" },
        MarkupCase { "IndentedLinesBecomeOneCodeBlock", u"    let x = 1\n    x += 1\n",
            u"<div class=\"code-block\"><code class=\"block\">let x = 1<br/>x += 1</code></div>" },
        MarkupCase { "CodeBlockKeepsDeeperIndentation", u"\tif x {\n\t\ty()\n\t}",
            u"<div class=\"code-block\"><code class=\"block\">if x {<br/>\ty()<br/>}</code></div>" },
        MarkupCase { "CodeBlockNeverSwallowsTheParagraphsAfterIt", u"    a = 1\nThen more text\nand more",
            u"<div class=\"code-block\"><code class=\"block\">a = 1</code></div><p>Then more text</p>\n<p>and "
            u"more</p>" },
        MarkupCase { "BlanksInsideALineAreNoCode", u"Some    spaced\ttext", u"<p>Some    spaced\ttext</p>" },
        MarkupCase { "BoldEmphasisAndInlineCode", u"Use **bold** and *em* and `code` here",
            u"<p>Use <strong>bold</strong> and <em>em</em> and <code>code</code> here</p>" },
        MarkupCase { "LineStartingBoldIsNoParagraph", u"**Note** text", u"<strong>Note</strong> text" },
        MarkupCase { "AsterisksInInlineCodeStay", u"Pointers `int *a, *b` here",
            u"<p>Pointers <code>int *a, *b</code> here</p>" },
        MarkupCase { "AsterisksInCodeBlockStay", u"    int *a, *b;\n",
            u"<div class=\"code-block\"><code class=\"block\">int *a, *b;</code></div>" },
        MarkupCase { "BoldAroundInlineCodeStillApplies", u"See **the `x` value** now",
            u"<p>See <strong>the <code>x</code> value</strong> now</p>" },
        MarkupCase { "TwitterHandleInAnyCaseBecomesALink", u"[Twitter] @name",
            u"<a href=\"https://twitter.com/name\">@name</a>" },
        MarkupCase { "TwitterWithoutBlankStays", u"[twitter]@name", u"[twitter]@name" },
        MarkupCase {
            "NoncharactersOfTheInputCannotForgeCode", u"a \uFDD00\uFDD1 `x` b", u"<p>a 0 <code>x</code> b</p>" },
        MarkupCase { "ExampleLineIsProtectedFromTheOtherFilters", u"> int *a, *b",
            std::u16string(emptyExample) + u"int *a, *b" + emptyOutput },
        MarkupCase { "ExampleIsEscapedLiterally", u"> a < b && `c`",
            std::u16string(emptyExample) + u"a &lt; b &amp;&amp; `c`" + emptyOutput },
        MarkupCase { "EmphasisDoesNotSpanAcrossAnExample", u"one *two\n> x\nthree* four",
            u"<p>one *two</p>\n" + std::u16string(emptyExample) + u"x" + emptyOutput + u"\n<p>three* four</p>" },
        // Emphasis, bold and inline code stay within a line and never hold half an element.
        MarkupCase { "LoneAsterisksOnTwoLinesStay", u"a * b\nc * d", u"<p>a * b</p>\n<p>c * d</p>" },
        MarkupCase { "PointersOnTwoLinesStay", u"int *p;\n*p = 1;", u"<p>int *p;</p>\n*p = 1;" },
        MarkupCase { "BoldAndCodeStayWithinALine", u"a **b\nc** `d\nef`", u"<p>a **b</p>\n<p>c** `d</p>\n<p>ef`</p>" },
        MarkupCase { "EmphasisNeverTakesTheEndOfACodeBlock", u"    int *p;\n*p = 1;",
            u"<div class=\"code-block\"><code class=\"block\">int *p;</code></div>*p = 1;" },
        MarkupCase { "EmphasisNeverJoinsTwoListItems", u"* a *b\n* c* d", u"<ul><li>a *b</li><li>c* d</li></ul>" },
        MarkupCase {
            "EmphasisNeverCrossesParagraphsThroughACodeSpan", u"a *b `c\nd` e* f", u"<p>a *b `c</p>\n<p>d` e* f</p>" },
        MarkupCase { "EmphasisNeverCrossesListItemsThroughACodeSpan", u"* a *q `x\n* b` y*",
            u"<ul><li>a *q `x</li><li>b` y*</li></ul>" },
        MarkupCase { "EmphasisMayHoldWholeElements", u"An *important **bold** word*",
            u"<p>An <em>important <strong>bold</strong> word</em></p>" },
        MarkupCase { "ExampleBetweenParagraphsKeepsItsLines", u"First line\n> ex\nLast line",
            u"<p>First line</p>\n" + std::u16string(emptyExample) + u"ex" + emptyOutput + u"\n<p>Last line</p>" }),
    [](const auto& info) { return std::string(info.param.name); });

// Each filter on its own, as the generator chains them.
struct FilterCase {
    const char* name;
    // A factory rather than an instance, so each case runs a filter built only for it.
    std::function<std::unique_ptr<MarkupFilter>()> make;
    std::u16string input;
    std::u16string output;
};

void PrintTo(const FilterCase& c, std::ostream* out)
{
    *out << c.name;
}

class SingleFilter : public testing::TestWithParam<FilterCase> { };

TEST_P(SingleFilter, RewritesItsMarkupOnly)
{
    const auto& c = GetParam();
    const icu::UnicodeString input = u16(c.input);
    // The filter runs on its own, without the filters that come before it in the chain, so the
    // input must already have the form those earlier filters would give it.
    EXPECT_EQ(c.make()->filter(input, noExpanders()), u16(c.output));
}

// Wraps make_unique of the filter type in a factory, so each table row can name its filter by
// type.
template <typename Filter> std::function<std::unique_ptr<MarkupFilter>()> make()
{
    return [] { return std::make_unique<Filter>(); };
}

// In the encoding row, "> <b>" keeps its brackets for the example filter, while "<a>", ">c<" and a
// bracket followed by only a blank are escaped.
INSTANTIATE_TEST_SUITE_P(Markup, SingleFilter,
    testing::Values(FilterCase { "EncodeLeavesOnlyExampleLinesForTheExampleFilter", make<EncodeHTMLFilter>(),
                        u"<a>\n> <b>\n>c<\n> ", u"&lt;a&gt;\n> <b>\n&gt;c&lt;\n&gt; " },
        FilterCase { "ListKeepsOnlyTheLastLineFeedOfItsRun", make<DotListMarkupFilter>(), u"x\n* a\n* b\ny",
            u"x\n<ul><li>a</li><li>b</li></ul>\ny" },
        FilterCase { "ListNeedsTextAfterTheBullet", make<DotListMarkupFilter>(), u"* \n*a", u"* \n*a" },
        FilterCase { "ParagraphNeedsAWordCharacterFirst", make<NewLinesMarkupFilter>(), u"abc\n abc\n_ab\nab",
            u"<p>abc</p>\n abc\n<p>_ab</p>\nab" },
        FilterCase { "CodeBlocksSeparatedByTextAreTwoBlocks", make<CodeMarkupFilter>(), u"    a\nb\n    c",
            u"<div class=\"code-block\"><code class=\"block\">a</code></div>b\n<div class=\"code-block\"><code "
            u"class=\"block\">c</code></div>" },
        FilterCase { "CodeOnlyAtLineStart", make<CodeMarkupFilter>(), u"x    y\n", u"x    y\n" },
        FilterCase {
            "BoldNeedsNonEmptyText", make<BoldMarkupFilter>(), u"**** and **b**", u"**** and <strong>b</strong>" },
        FilterCase { "EmphasisStaysWithinALine", make<EmphasizeMarkupFilter>(), u"*a\nb*", u"*a\nb*" },
        FilterCase { "InlineCodeInsertsItsTextUnchanged", make<InlineCodeMarkupFilter>(), u"`&lt;T&gt;`",
            u"<code>&lt;T&gt;</code>" }),
    [](const auto& info) { return std::string(info.param.name); });

/// The tags of a fragment in order ("<p>", "</p>", a line break as "<br>"), and where they do
/// not nest ("" when they all do).
struct Tags {
    // The opening and closing tags in document order, each written as "<name>" or "</name>".
    std::vector<std::string> tags;
    // The first nesting fault found, or empty when there is none.
    std::string fault;
};

/// The tags as the fragment writes them, read apart from the generator's own check.
Tags writtenTags(const std::string& html)
{
    Tags written;
    std::vector<std::string> open;
    std::size_t at = html.find('<');
    while (at != std::string::npos && written.fault.empty()) {
        const std::size_t end = html.find('>', at);
        if (end == std::string::npos) {
            written.fault = "unclosed tag at " + std::to_string(at);
            break;
        }
        const bool closing = html[at + 1] == '/';
        const std::size_t nameStart = at + (closing ? 2 : 1);
        const std::string name = html.substr(nameStart, html.find_first_of(" />", nameStart) - nameStart);
        if (name.empty()) {
            written.fault = "nameless tag at " + std::to_string(at);
        } else if (closing) {
            if (open.empty() || open.back() != name)
                written.fault = "</" + name + "> closes " + (open.empty() ? "nothing" : "<" + open.back() + ">");
            else
                open.pop_back();
            // The closing tag is recorded even when it does not match, so a report can show where
            // the fault lies.
            written.tags.push_back("</" + name + ">");
        } else {
            written.tags.push_back("<" + name + ">");
            if (html[end - 1] != '/' && name != "br")
                open.push_back(name);
        }
        at = html.find('<', end);
    }
    // A tag still on the stack at the end was opened but never closed.
    if (written.fault.empty() && !open.empty())
        written.fault = "<" + open.back() + "> never closes";
    return written;
}

// Walks element nodes depth-first and skips text and other nodes. Like writtenTags it gives "br"
// no closing tag, so both lists can be compared entry by entry.
void appendTags(xmlNode* node, std::vector<std::string>& tags)
{
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        const std::string name(reinterpret_cast<const char*>(node->name));
        tags.push_back("<" + name + ">");
        appendTags(node->children, tags);
        if (name != "br")
            tags.push_back("</" + name + ">");
    }
}

/// The tags of the tree that libxml2's HTML parser builds from the fragment, and what it says
/// of them. A parser closes an element where one that cannot stand in it starts (a paragraph
/// where a division or a list does) without a word: its tree then differs from the tags as
/// written. Ampersands are the description's own ("&amp;" stays an entity), so what the parser
/// says of entities is left aside.
Tags parsedTags(const std::string& html)
{
    Tags parsed;
    std::string complaints;
    // Collects each parser message into complaints. The rfind at position 0 tests whether a
    // message starts with that prefix, and such messages about entity references are skipped.
    xmlSetStructuredErrorFunc(&complaints, [](void* to, auto* error) {
        const std::string message = error && error->message ? error->message : "";
        if (message.rfind("htmlParseEntityRef", 0) != 0)
            *static_cast<std::string*>(to) += message;
    });
    // In the body of a page, as the documentation pane shows it.
    const std::string page = "<!DOCTYPE html><html><body>" + html + "</body></html>";
    htmlDocPtr document
        = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8", HTML_PARSE_NONET);
    // The handler holds the address of a local string, so it is removed before that string goes
    // out of scope.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlNode* root = document ? xmlDocGetRootElement(document) : nullptr;
    xmlNode* body = root ? root->children : nullptr;
    // Looks among the root's children for the body element, skipping any siblings that come before
    // it.
    while (body && !(body->type == XML_ELEMENT_NODE && xmlStrEqual(body->name, BAD_CAST "body")))
        body = body->next;
    if (!body) {
        parsed.fault = "no body: " + complaints;
        xmlFreeDoc(document);
        return parsed;
    }
    appendTags(body->children, parsed.tags);
    xmlFreeDoc(document);
    // Any message that was not skipped counts as a fault, even when the tree itself matches.
    parsed.fault = complaints;
    return parsed;
}

/// What is wrong with the nesting of a fragment, "" when nothing is.
std::string nestingFault(const std::string& html)
{
    const Tags written = writtenTags(html);
    if (!written.fault.empty())
        return written.fault;
    const Tags parsed = parsedTags(html);
    if (!parsed.fault.empty())
        return "the HTML parser says: " + parsed.fault;
    if (parsed.tags != written.tags) {
        std::string trees = "the HTML parser reads ";
        for (const auto& tag : parsed.tags)
            trees += tag;
        trees += " where the fragment writes ";
        for (const auto& tag : written.tags)
            trees += tag;
        return trees;
    }
    return "";
}

TEST(MarkupHTMLGenerator, TheNestingCheckFindsWhatAnHTMLParserFindsWrong)
{
    // What the random markup below must never give: tags that close out of order, and tags
    // that close in order where an HTML parser builds another tree.
    EXPECT_NE(nestingFault("<p>a <em>b `c</p>\n<p>d` e</em> f</p>"), "");
    // These tags close in order as written, but the parser ends the paragraph where the block
    // starts, so the trees differ.
    EXPECT_NE(nestingFault("<p>a<div class=\"code-block\">b</div>c</p>"), "");
    EXPECT_NE(nestingFault("<p>a<ul><li>b</li></ul></p>"), "");
    // Well nested, including a bare '&' and a self-closed "br", because entity messages are
    // ignored.
    EXPECT_EQ(
        nestingFault("<ul><li>a <em>b</em></li></ul>\n<p>Tom &amp; Jerry &</p><code class=\"block\">x<br/>y</code>"),
        "");
}

// The pieces cover every filter's markup: asterisks, backticks, starts of list, code and example
// lines, CRLF and the literal backslash-n. A fixed seed makes each run generate the same markups,
// and each markup has 1 to 24 pieces.
TEST(MarkupHTMLGenerator, RandomMarkupAlwaysGivesWellNestedHTML)
{
    const std::array<std::u16string, 22> pieces { u"word", u" ", u"ab", u"*", u"**", u"`", u"\n", u"\n", u"\n* ",
        u"\n    ", u"    ", u"\t", u"\n> ", u"[twitter] @me", u"<", u"&", u"\\n", u"\r\n", u"x", u"***", u"_", u"``" };
    std::mt19937 random(20260611);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 24);
    const MarkupHTMLGenerator generator;
    const auto options = noExpanders();
    // The issue's own: emphasis around a code span that holds the end of a paragraph.
    std::vector<std::u16string> markups { u"a *b `c\nd` e* f" };
    while (markups.size() < 20000) {
        std::u16string markup;
        for (int count = length(random); count > 0; --count)
            markup += pieces[piece(random)];
        markups.push_back(std::move(markup));
    }
    int faults = 0;
    for (const std::u16string& markup : markups) {
        const std::string html = toUtf8(generator.generate(u16(markup), options));
        // Every fault is counted, but only the first five are reported in full, to keep the output
        // readable.
        if (const std::string fault = nestingFault(html); !fault.empty() && ++faults <= 5)
            ADD_FAILURE() << fault << "\nmarkup: " << toUtf8(u16(markup)) << "\nhtml: " << html;
    }
    EXPECT_EQ(faults, 0) << "of " << markups.size();
}

// The chain has nine filters. Encoding must come first and the example filter last, with code,
// bold and inline code at positions 4, 5 and 7.
TEST(MarkupHTMLGenerator, RunsTheNineFiltersInTheirOrder)
{
    const MarkupHTMLGenerator generator;
    ASSERT_EQ(generator.filters().size(), 9u);
    EXPECT_NE(dynamic_cast<const EncodeHTMLFilter*>(generator.filters()[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<const CodeMarkupFilter*>(generator.filters()[4].get()), nullptr);
    EXPECT_NE(dynamic_cast<const BoldMarkupFilter*>(generator.filters()[5].get()), nullptr);
    EXPECT_NE(dynamic_cast<const InlineCodeMarkupFilter*>(generator.filters()[7].get()), nullptr);
    EXPECT_NE(dynamic_cast<const ExampleMarkupFilter*>(generator.filters()[8].get()), nullptr);
}

} // namespace
} // namespace quillet
