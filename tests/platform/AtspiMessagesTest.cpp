/*
 * Builds D-Bus method returns by hand, shaped as toolkits answer, and checks that the AT-SPI
 * readers decode them: variants, structures or loose numbers, object references, state words and
 * relation sets. `answer` turns a callback's appends into a reply body, and `appendReference`
 * writes one (so) reference into any open container. A second test checks that the call builders
 * address the given object and carry the signatures the interfaces expect.
 */
#include "platform/atspi/AtspiMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quillet::atspi {
namespace {

/// An answer to a call, its arguments written by `write`.
Message answer(const std::function<void(DBusMessageIter&)>& write)
{
    // The call exists only so that a method return can be made from it; nothing here reads its
    // destination, path or member.
    const Message call = methodCall({ ":1.7", "/org/a11y/atspi/accessible/1" }, textInterface, "Any");
    // The reply records the call's serial as the one it answers, so the call needs one before the
    // reply is made.
    dbus_message_set_serial(call.get(), 1); // as sending it would
    Message reply(dbus_message_new_method_return(call.get()));
    DBusMessageIter iterator;
    // The iterator starts at the empty body, so whatever `write` appends makes up the reply's
    // whole signature.
    dbus_message_iter_init_append(reply.get(), &iterator);
    write(iterator);
    return reply;
}

// Appends one object reference as a (so) structure, bus name then path, into the body or into an
// open array.
void appendReference(DBusMessageIter& into, const char* bus, const char* path)
{
    DBusMessageIter fields;
    // A structure takes no contained signature in libdbus; its fields define it.
    dbus_message_iter_open_container(&into, DBUS_TYPE_STRUCT, nullptr, &fields);
    // libdbus takes a string value through the address of its char pointer, hence &bus and &path.
    dbus_message_iter_append_basic(&fields, DBUS_TYPE_STRING, &bus);
    dbus_message_iter_append_basic(&fields, DBUS_TYPE_OBJECT_PATH, &path);
    dbus_message_iter_close_container(&into, &fields);
}

// The answers as toolkits send them: a variant around a property, a structure around
// GetSelection's numbers or loose ones, the null object among children, the high state word.
TEST(AtspiMessagesTest, AnswersReadAsTheToolkitsSendThem)
{
    // A property's Get answers with a variant, here holding "i"; int32Of must read through it.
    const Message caret = answer([](DBusMessageIter& iterator) {
        DBusMessageIter variant;
        const dbus_int32_t offset = 42;
        dbus_message_iter_open_container(&iterator, DBUS_TYPE_VARIANT, "i", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &offset);
        dbus_message_iter_close_container(&iterator, &variant);
    });
    EXPECT_EQ(int32Of(caret.get()), 42);
    EXPECT_EQ(stringOf(caret.get()), std::nullopt) << "an answer of another type is none";

    // GetSelection's two numbers arrive either as "(ii)" or as two loose "i" arguments; the reader
    // accepts both.
    for (const bool inStructure : { true, false }) {
        const Message range = answer([inStructure](DBusMessageIter& iterator) {
            DBusMessageIter fields;
            DBusMessageIter* into = &iterator;
            if (inStructure) {
                dbus_message_iter_open_container(&iterator, DBUS_TYPE_STRUCT, nullptr, &fields);
                into = &fields;
            }
            for (const dbus_int32_t number : { 3, 9 })
                dbus_message_iter_append_basic(into, DBUS_TYPE_INT32, &number);
            if (inStructure)
                dbus_message_iter_close_container(&iterator, &fields);
        });
        // Asking for two numbers reads both in order; asking for four, with only two present,
        // gives none.
        EXPECT_EQ(int32sOf(range.get(), 2), (std::vector<int32_t> { 3, 9 })) << inStructure;
        EXPECT_EQ(int32sOf(range.get(), 4), std::nullopt) << "too few numbers";
    }

    // Three references, the middle one the null object: the result keeps the other two, in order,
    // across different bus names.
    const Message children = answer([](DBusMessageIter& iterator) {
        DBusMessageIter items;
        dbus_message_iter_open_container(&iterator, DBUS_TYPE_ARRAY, "(so)", &items);
        appendReference(items, ":1.7", "/org/a11y/atspi/accessible/2");
        appendReference(items, ":1.7", "/org/a11y/atspi/null");
        appendReference(items, ":1.9", "/org/a11y/atspi/accessible/root");
        dbus_message_iter_close_container(&iterator, &items);
    });
    EXPECT_EQ(referencesOf(children.get()),
        (std::vector<ObjectReference> {
            { ":1.7", "/org/a11y/atspi/accessible/2" }, { ":1.9", "/org/a11y/atspi/accessible/root" } }));

    const Message nullChild
        = answer([](DBusMessageIter& iterator) { appendReference(iterator, ":1.7", "/org/a11y/atspi/null"); });
    // A lone reference to the null object reads as no reference at all.
    EXPECT_EQ(referenceOf(nullChild.get()), std::nullopt);

    const Message states = answer([](DBusMessageIter& iterator) {
        DBusMessageIter words;
        // A state below 32 sits at its own bit of the first word; readOnly sits in the second word
        // at its number minus 32.
        const dbus_uint32_t low = (1U << int(State::focused)) | (1U << int(State::editable));
        const dbus_uint32_t high = 1U << (int(State::readOnly) - 32);
        dbus_message_iter_open_container(&iterator, DBUS_TYPE_ARRAY, "u", &words);
        dbus_message_iter_append_basic(&words, DBUS_TYPE_UINT32, &low);
        dbus_message_iter_append_basic(&words, DBUS_TYPE_UINT32, &high);
        dbus_message_iter_close_container(&iterator, &words);
    });
    const StateSet set = statesOf(states.get());
    EXPECT_TRUE(set.has(State::focused));
    EXPECT_TRUE(set.has(State::editable));
    EXPECT_TRUE(set.has(State::readOnly));
    EXPECT_FALSE(set.has(State::active));
    // A null message reads as the empty set, not as a failure.
    EXPECT_FALSE(statesOf(nullptr).has(State::focused));

    // A completion list CONTROLLED_BY its editor, and LABELLED_BY a heading: only the first is
    // asked for.
    const Message relations = answer([](DBusMessageIter& iterator) {
        // Each relation is a type and an array of targets; a relation of another type comes first,
        // so the reader must skip it.
        DBusMessageIter set;
        dbus_message_iter_open_container(&iterator, DBUS_TYPE_ARRAY, "(ua(so))", &set);
        for (const auto& [type, path] : { std::pair { 2U, "/org/a11y/atspi/accessible/5" },
                 std::pair { uint32_t(Relation::controlledBy), "/org/a11y/atspi/accessible/144" } }) {
            DBusMessageIter relation;
            DBusMessageIter targets;
            const dbus_uint32_t kind = type;
            dbus_message_iter_open_container(&set, DBUS_TYPE_STRUCT, nullptr, &relation);
            dbus_message_iter_append_basic(&relation, DBUS_TYPE_UINT32, &kind);
            dbus_message_iter_open_container(&relation, DBUS_TYPE_ARRAY, "(so)", &targets);
            appendReference(targets, ":1.4", path);
            dbus_message_iter_close_container(&relation, &targets);
            dbus_message_iter_close_container(&set, &relation);
        }
        dbus_message_iter_close_container(&iterator, &set);
    });
    // Only the controlledBy relation's targets are returned, with their bus name and path.
    EXPECT_EQ(relationTargetsOf(relations.get(), Relation::controlledBy),
        (std::vector<ObjectReference> { { ":1.4", "/org/a11y/atspi/accessible/144" } }));
    // A reply of another shape, here an array of references, gives an empty list.
    EXPECT_TRUE(relationTargetsOf(children.get(), Relation::controlledBy).empty()) << "not a relation set";
}

// What the toolkits check before they answer: the signature of each call.
TEST(AtspiMessagesTest, CallsCarryTheSignaturesOfTheInterfaces)
{
    // Every call is built for this object, so each must carry its bus name as destination.
    const ObjectReference object { ":1.7", "/org/a11y/atspi/accessible/5" };
    const std::string text = "for item in items {";
    // The list is built inside a lambda so that `cases` can stay const once filled.
    const std::vector<std::pair<Message, const char*>> cases = [&] {
        std::vector<std::pair<Message, const char*>> made;
        made.emplace_back(focusedMatchesQuery(object), "(aiia{ss}iaiiasib)uib");
        made.emplace_back(propertyQuery(object, textInterface, "CaretOffset"), "ss");
        made.emplace_back(
            methodCall(object, editableTextInterface, "InsertText", { int32_t(4), text, int32_t(text.size()) }), "isi");
        made.emplace_back(
            methodCall(object, textInterface, "GetRangeExtents", { int32_t(1), int32_t(2), uint32_t(0) }), "iiu");
        return made;
    }();
    for (const auto& [call, signature] : cases) {
        // A builder that failed yields an empty Message; the test stops here before get() would be
        // read.
        ASSERT_TRUE(call);
        EXPECT_STREQ(dbus_message_get_signature(call.get()), signature) << dbus_message_get_member(call.get());
        EXPECT_STREQ(dbus_message_get_destination(call.get()), ":1.7");
    }
}

} // namespace
} // namespace quillet::atspi
