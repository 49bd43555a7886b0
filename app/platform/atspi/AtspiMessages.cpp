/*
 * Builds the D-Bus calls that the accessibility backend sends and reads typed values back out of
 * their answers. methodCall appends each Argument with the D-Bus basic type of its alternative,
 * propertyQuery wraps Properties.Get in it, and focusedMatchesQuery assembles a
 * Collection.GetMatches rule container by container. Every reader starts from firstValue, which
 * accepts only a method return and steps into a variant when the first argument is one, so one
 * reader serves both a direct answer and a property's answer. No reader throws: a missing, error
 * or wrongly typed answer gives none or an empty result.
 */
#include "platform/atspi/AtspiMessages.h"

#include <cstring>
#include <type_traits>

namespace quillet::atspi {
namespace {

// A reference whose path is this one stands for no object, so referenceAt gives none for it
// instead of a reference.
constexpr const char* nullPath = "/org/a11y/atspi/null";
// Sent as the match type of each of the four parts of the rule in focusedMatchesQuery.
constexpr dbus_int32_t matchAll = 1;
// Sent as the order in which GetMatches should list what it finds.
constexpr dbus_uint32_t canonicalOrder = 1;

// Chooses the D-Bus type at compile time from the variant's alternative; the last branch covers
// std::string, the only alternative left in Argument, and passes the address of its character
// pointer as dbus_message_iter_append_basic expects for strings.
void append(DBusMessageIter& iterator, const Argument& argument)
{
    std::visit(
        [&iterator](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, int32_t>) {
                // Copied into the D-Bus typedef so that the address handed to the library points
                // at a value of exactly the declared type.
                const dbus_int32_t number = value;
                dbus_message_iter_append_basic(&iterator, DBUS_TYPE_INT32, &number);
            } else if constexpr (std::is_same_v<T, uint32_t>) {
                const dbus_uint32_t number = value;
                dbus_message_iter_append_basic(&iterator, DBUS_TYPE_UINT32, &number);
            } else {
                const char* text = value.c_str();
                dbus_message_iter_append_basic(&iterator, DBUS_TYPE_STRING, &text);
            }
        },
        argument);
}

/// The first argument of the answer, or the value inside it when it is a variant; false
/// when there is none.
bool firstValue(DBusMessage* reply, DBusMessageIter& top, DBusMessageIter& variant, DBusMessageIter*& value)
{
    // A null reply, an error reply and a reply without arguments all end here, so every reader
    // reports a failed call the same way as an answer of the wrong type.
    if (!reply || dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN
        || !dbus_message_iter_init(reply, &top))
        return false;
    // The iterators belong to the caller, so `value` still points at a live iterator once this
    // returns.
    value = &top;
    // Properties.Get wraps its value in a variant; stepping into it lets int32Of and the others
    // read both that and a plain method answer.
    if (dbus_message_iter_get_arg_type(&top) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&top, &variant);
        value = &variant;
    }
    return true;
}

/// The items of the answer's first argument (or of the variant inside it) when it is an array;
/// false when it is not one.
bool firstArray(DBusMessage* reply, DBusMessageIter& items)
{
    DBusMessageIter top;
    DBusMessageIter variant;
    DBusMessageIter* value = nullptr;
    if (!firstValue(reply, top, variant, value) || dbus_message_iter_get_arg_type(value) != DBUS_TYPE_ARRAY)
        return false;
    dbus_message_iter_recurse(value, &items);
    return true;
}

// The type is checked before dbus_message_iter_get_basic, which must only be asked for the type
// that is actually there; a mismatch gives none.
template <typename T> std::optional<T> basicOf(DBusMessage* reply, int type)
{
    DBusMessageIter top;
    DBusMessageIter variant;
    DBusMessageIter* value = nullptr;
    if (!firstValue(reply, top, variant, value) || dbus_message_iter_get_arg_type(value) != type)
        return std::nullopt;
    if constexpr (std::is_same_v<T, std::string>) {
        const char* text = nullptr;
        dbus_message_iter_get_basic(value, &text);
        // The character pointer belongs to the reply, so the text is copied out before the reply
        // is released; a null pointer becomes an empty string.
        return std::string(text ? text : "");
    } else if constexpr (std::is_same_v<T, bool>) {
        // A D-Bus boolean is read into dbus_bool_t rather than bool, since the two need not have
        // the same size.
        dbus_bool_t flag = false;
        dbus_message_iter_get_basic(value, &flag);
        return flag != 0;
    } else {
        T number {};
        dbus_message_iter_get_basic(value, &number);
        return number;
    }
}

/// The (so) structure at the iterator; none for the null object.
std::optional<ObjectReference> referenceAt(DBusMessageIter& iterator)
{
    // Only a (so) structure with a non-empty bus name and a path other than nullPath gives a
    // reference; any other shape gives none rather than a partial one.
    if (dbus_message_iter_get_arg_type(&iterator) != DBUS_TYPE_STRUCT)
        return std::nullopt;
    DBusMessageIter fields;
    dbus_message_iter_recurse(&iterator, &fields);
    const char* bus = nullptr;
    const char* path = nullptr;
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_STRING)
        return std::nullopt;
    dbus_message_iter_get_basic(&fields, &bus);
    dbus_message_iter_next(&fields);
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_OBJECT_PATH)
        return std::nullopt;
    dbus_message_iter_get_basic(&fields, &path);
    if (!bus || !*bus || !path || std::strcmp(path, nullPath) == 0)
        return std::nullopt;
    return ObjectReference { bus, path };
}

} // namespace

Message methodCall(
    const ObjectReference& object, const char* interface, const char* method, const std::vector<Argument>& arguments)
{
    // The message is null when libdbus cannot create it; it is returned that way, and callers must
    // check it before sending.
    Message call(dbus_message_new_method_call(object.bus.c_str(), object.path.c_str(), interface, method));
    if (!call)
        return call;
    DBusMessageIter iterator;
    dbus_message_iter_init_append(call.get(), &iterator);
    for (const auto& argument : arguments)
        append(iterator, argument);
    return call;
}

Message propertyQuery(const ObjectReference& object, const char* interface, const char* property)
{
    // Properties.Get takes the interface's name first and the property's second, both as strings.
    return methodCall(object, "org.freedesktop.DBus.Properties", "Get", { interface, property });
}

Message focusedMatchesQuery(const ObjectReference& object)
{
    Message call(
        dbus_message_new_method_call(object.bus.c_str(), object.path.c_str(), collectionInterface, "GetMatches"));
    if (!call)
        return call;
    DBusMessageIter iterator;
    DBusMessageIter rule;
    DBusMessageIter array;
    dbus_message_iter_init_append(call.get(), &iterator);
    // The rule: states, attributes, roles and interfaces, each with how it must match, and
    // whether to invert it. Only the states ask for anything.
    dbus_message_iter_open_container(&iterator, DBUS_TYPE_STRUCT, nullptr, &rule);
    // The state set travels as two 32-bit words; focused is bit 12, so the first word is 1 << 12 =
    // 4096 and the second word is zero.
    const dbus_int32_t states[2] = { dbus_int32_t(1U << int(State::focused)), 0 };
    dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "i", &array);
    for (const dbus_int32_t word : states)
        dbus_message_iter_append_basic(&array, DBUS_TYPE_INT32, &word);
    dbus_message_iter_close_container(&rule, &array);
    dbus_message_iter_append_basic(&rule, DBUS_TYPE_INT32, &matchAll);
    // The attributes (a{ss}) and, further on, the interfaces (as) are sent as empty arrays.
    dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "{ss}", &array);
    dbus_message_iter_close_container(&rule, &array);
    dbus_message_iter_append_basic(&rule, DBUS_TYPE_INT32, &matchAll);
    const dbus_int32_t noRole = 0;
    dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "i", &array);
    // The roles go as four zero words, so that no role is asked for.
    for (int word = 0; word < 4; ++word)
        dbus_message_iter_append_basic(&array, DBUS_TYPE_INT32, &noRole);
    dbus_message_iter_close_container(&rule, &array);
    dbus_message_iter_append_basic(&rule, DBUS_TYPE_INT32, &matchAll);
    dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "s", &array);
    dbus_message_iter_close_container(&rule, &array);
    dbus_message_iter_append_basic(&rule, DBUS_TYPE_INT32, &matchAll);
    const dbus_bool_t invert = false;
    dbus_message_iter_append_basic(&rule, DBUS_TYPE_BOOLEAN, &invert);
    dbus_message_iter_close_container(&iterator, &rule);
    // In the tree's order, all of them, through the whole subtree.
    const dbus_int32_t count = 0;
    const dbus_bool_t traverse = true;
    dbus_message_iter_append_basic(&iterator, DBUS_TYPE_UINT32, &canonicalOrder);
    dbus_message_iter_append_basic(&iterator, DBUS_TYPE_INT32, &count);
    dbus_message_iter_append_basic(&iterator, DBUS_TYPE_BOOLEAN, &traverse);
    return call;
}

std::optional<int32_t> int32Of(DBusMessage* reply)
{
    return basicOf<dbus_int32_t>(reply, DBUS_TYPE_INT32);
}

std::optional<uint32_t> uint32Of(DBusMessage* reply)
{
    return basicOf<dbus_uint32_t>(reply, DBUS_TYPE_UINT32);
}

std::optional<bool> boolOf(DBusMessage* reply)
{
    return basicOf<bool>(reply, DBUS_TYPE_BOOLEAN);
}

std::optional<std::string> stringOf(DBusMessage* reply)
{
    return basicOf<std::string>(reply, DBUS_TYPE_STRING);
}

// Accepts the integers either loose at the top level or inside one structure. It reads at most
// `count` of them and gives none when fewer are there: for a (ii) answer with count 2 it gives
// both numbers, and with a single integer it gives none. Integers after the first `count` are
// ignored.
std::optional<std::vector<int32_t>> int32sOf(DBusMessage* reply, std::size_t count)
{
    DBusMessageIter top;
    DBusMessageIter variant;
    DBusMessageIter* value = nullptr;
    if (!firstValue(reply, top, variant, value))
        return std::nullopt;
    DBusMessageIter fields;
    if (dbus_message_iter_get_arg_type(value) == DBUS_TYPE_STRUCT) {
        dbus_message_iter_recurse(value, &fields);
        value = &fields;
    }
    std::vector<int32_t> numbers;
    while (numbers.size() < count && dbus_message_iter_get_arg_type(value) == DBUS_TYPE_INT32) {
        dbus_int32_t number = 0;
        dbus_message_iter_get_basic(value, &number);
        numbers.push_back(number);
        dbus_message_iter_next(value);
    }
    if (numbers.size() < count)
        return std::nullopt;
    return numbers;
}

StateSet statesOf(DBusMessage* reply)
{
    StateSet set;
    DBusMessageIter words;
    if (!firstArray(reply, words))
        return set;
    // At most two words are read, low word first; a word that is missing leaves its bits zero, and
    // no answer at all gives an empty set, so that has() is false for every state.
    for (int word = 0; word < 2 && dbus_message_iter_get_arg_type(&words) == DBUS_TYPE_UINT32; ++word) {
        dbus_uint32_t bits = 0;
        dbus_message_iter_get_basic(&words, &bits);
        // The second word lands in bits 32 to 63, so readOnly, bit 43, comes from bit 11 of the
        // second word.
        set.bits |= uint64_t(bits) << (32 * word);
        dbus_message_iter_next(&words);
    }
    return set;
}

std::optional<ObjectReference> referenceOf(DBusMessage* reply)
{
    DBusMessageIter top;
    DBusMessageIter variant;
    DBusMessageIter* value = nullptr;
    if (!firstValue(reply, top, variant, value))
        return std::nullopt;
    return referenceAt(*value);
}

std::vector<ObjectReference> referencesOf(DBusMessage* reply)
{
    std::vector<ObjectReference> references;
    DBusMessageIter items;
    if (!firstArray(reply, items))
        return references;
    // The loop ends at the first item that is not a structure; a structure that gives no
    // reference, such as the null object, is skipped and the loop goes on.
    for (; dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&items))
        if (auto reference = referenceAt(items))
            references.push_back(std::move(*reference));
    return references;
}

std::vector<ObjectReference> relationTargetsOf(DBusMessage* reply, Relation type)
{
    std::vector<ObjectReference> targets;
    // a(ua(so)): each relation's type and its targets.
    DBusMessageIter relations;
    if (!firstArray(reply, relations))
        return targets;
    // Every relation of the type adds its targets, so two relations of the same type give their
    // targets together, in the order they were answered.
    for (; dbus_message_iter_get_arg_type(&relations) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&relations)) {
        DBusMessageIter relation;
        dbus_message_iter_recurse(&relations, &relation);
        if (dbus_message_iter_get_arg_type(&relation) != DBUS_TYPE_UINT32)
            continue;
        dbus_uint32_t kind = 0;
        dbus_message_iter_get_basic(&relation, &kind);
        // A relation of another type, or one whose targets are not an array, is skipped;
        // dbus_message_iter_next gives false when there is no field after the type.
        if (kind != uint32_t(type) || !dbus_message_iter_next(&relation)
            || dbus_message_iter_get_arg_type(&relation) != DBUS_TYPE_ARRAY)
            continue;
        DBusMessageIter items;
        dbus_message_iter_recurse(&relation, &items);
        for (; dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&items))
            if (auto reference = referenceAt(items))
                targets.push_back(std::move(*reference));
    }
    return targets;
}

std::vector<std::string> stringsOf(DBusMessage* reply)
{
    std::vector<std::string> strings;
    DBusMessageIter items;
    if (!firstArray(reply, items))
        return strings;
    // Reading stops at the first item that is not a string; a null text is kept as an empty
    // string, so the answer's positions are preserved.
    for (; dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRING; dbus_message_iter_next(&items)) {
        const char* text = nullptr;
        dbus_message_iter_get_basic(&items, &text);
        strings.emplace_back(text ? text : "");
    }
    return strings;
}

std::map<std::string, std::string> stringMapOf(DBusMessage* reply)
{
    std::map<std::string, std::string> map;
    DBusMessageIter entries;
    if (!firstArray(reply, entries))
        return map;
    // An entry whose key or value is not a string is skipped. Since map::emplace never replaces an
    // entry, the first value given for a repeated key is the one kept.
    for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&entries)) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&entries, &entry);
        const char* key = nullptr;
        const char* text = nullptr;
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING)
            continue;
        dbus_message_iter_get_basic(&entry, &key);
        if (!dbus_message_iter_next(&entry) || dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING)
            continue;
        dbus_message_iter_get_basic(&entry, &text);
        map.emplace(key ? key : "", text ? text : "");
    }
    return map;
}

} // namespace quillet::atspi
