#include "platform/SelectionReader.h"

#include "platform/Freed.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quillet {
namespace {

// Targets that describe a selection rather than hold its contents.
constexpr const char* describingTargets[] = { "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE",
    "INSERT_SELECTION", "INSERT_PROPERTY", "_GTK_SELECTION_STRING" };
// What an owner that does not tell its targets is asked for.
constexpr const char* plainTextTargets[] = { "UTF8_STRING", "STRING" };
// The names of a text that an owner offering UTF8_STRING makes from it: kept as UTF-8 alone, and
// served again from it (STRING, and TEXT where it can be, in Latin-1; COMPOUND_TEXT as
// compoundText() makes it).
constexpr const char* derivedTextTargets[]
    = { "STRING", "TEXT", "text/plain", "text/plain;charset=utf-8", "text/plain;charset=UTF-8", "COMPOUND_TEXT" };
// The most a list of targets takes: past a few times the bound of the formats kept, even their
// names are not worth asking.
constexpr std::size_t listedTargets = 4 * KeptBound::formats;
// Pieces that arrive smaller than this are joined to the one before: an owner that hands over a
// large format a few bytes at a time costs no more than its bytes.
constexpr std::size_t smallestPiece = std::size_t(256) << 10;
// Other names an image encoder offers beside the image/… ones (ICO, Qt's own).
constexpr const char* imageAliases[] = { "application/ico", "text/ico", "application/x-qt-image" };

} // namespace

SelectionAtoms SelectionAtoms::intern(xcb_connection_t* connection)
{
    return { .targets = internAtom(connection, "TARGETS"),
        .multiple = internAtom(connection, "MULTIPLE"),
        .timestamp = internAtom(connection, "TIMESTAMP"),
        .incr = internAtom(connection, "INCR"),
        .atomPair = internAtom(connection, "ATOM_PAIR"),
        .utf8String = internAtom(connection, "UTF8_STRING"),
        .string = XCB_ATOM_STRING };
}

SelectionBytes::SelectionBytes(std::string whole)
    : m_size(whole.size())
{
    m_pieces.push_back(std::move(whole));
}

SelectionBytes::SelectionBytes(std::vector<std::string> pieces)
    : m_pieces(std::move(pieces))
{
    for (const std::string& piece : m_pieces)
        m_size += piece.size();
}

void SelectionBytes::join()
{
    if (m_pieces.size() < 2)
        return;
    std::string whole;
    whole.reserve(m_size);
    for (std::string& piece : m_pieces) {
        whole += piece;
        std::string().swap(piece);
    }
    m_pieces.clear();
    m_pieces.push_back(std::move(whole));
}

bool SelectionBytes::isAscii() const noexcept
{
    return std::all_of(m_pieces.begin(), m_pieces.end(), [](const std::string& piece) {
        return std::all_of(
            piece.begin(), piece.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
    });
}

std::string_view SelectionBytes::at(std::size_t offset, std::size_t most) const noexcept
{
    for (const std::string& piece : m_pieces) {
        if (offset < piece.size())
            return std::string_view(piece).substr(offset, most);
        offset -= piece.size();
    }
    return {};
}

std::optional<std::string> latin1FromUtf8(std::string_view utf8)
{
    std::string text;
    text.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            text.push_back(char(byte));
        } else if ((byte == 0xc2 || byte == 0xc3) && i + 1 < utf8.size()
            && (static_cast<unsigned char>(utf8[i + 1]) & 0xc0) == 0x80) {
            text.push_back(char(((byte & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3f)));
        } else {
            return std::nullopt;
        }
    }
    return text;
}

std::string compoundText(std::string_view utf8)
{
    // Latin-1 is the encoding a compound text starts in; any other text is its UTF-8 in the
    // segment that the escape sequences ESC % G and ESC % @ enclose.
    if (auto latin = latin1FromUtf8(utf8))
        return std::move(*latin);
    return "\x1b%G" + std::string(utf8) + "\x1b%@";
}

uint32_t internAtom(xcb_connection_t* connection, const char* name)
{
    Freed reply { xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr) };
    return reply ? reply->atom : XCB_NONE;
}

SelectionReader::SelectionReader(
    xcb_connection_t* connection, uint32_t root, const SelectionAtoms& atoms, uint32_t selection, std::size_t& spent)
    : m_connection(connection)
    , m_root(root)
    , m_atoms(atoms)
    , m_selection(selection)
    , m_property(internAtom(connection, "QUILLET_SELECTION"))
    , m_spent(spent)
{
    ask(m_atoms.targets);
}

SelectionReader::~SelectionReader()
{
    // One let go holds nothing, and may outlive the budget it counted against.
    if (m_held != 0)
        m_spent -= m_held;
    // An owner may still send what it was asked: it finds no window.
    for (const Conversion& conversion : m_conversions)
        xcb_destroy_window(m_connection, conversion.window);
}

void SelectionReader::ask(uint32_t target)
{
    Conversion conversion;
    conversion.target = target;
    conversion.window = xcb_generate_id(m_connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, conversion.window, m_root, -1, -1, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_convert_selection(m_connection, conversion.window, m_selection, target, m_property, XCB_CURRENT_TIME);
    m_conversions.push_back(std::move(conversion));
}

bool SelectionReader::handle(const void* message)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & ~0x80;
    if (type == XCB_SELECTION_NOTIFY) {
        const auto* notify = static_cast<const xcb_selection_notify_event_t*>(message);
        for (std::size_t i = 0; i < m_conversions.size(); ++i) {
            Conversion& conversion = m_conversions[i];
            if (conversion.window != notify->requestor || conversion.answered)
                continue;
            if (!m_keeping) {
                conversion.answered = true;
                if (notify->property == XCB_NONE)
                    conversion.done = true;
                else
                    dropArrived(conversion, true);
            } else if (m_state == State::listing && i == 0) {
                listAnswered(conversion, notify->property);
            } else if (m_state == State::reading) {
                answered(conversion, notify->property);
            }
            return true;
        }
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
        for (Conversion& conversion : m_conversions) {
            if (conversion.window != notify->window)
                continue;
            if (conversion.incremental && !conversion.done && notify->atom == m_property
                && notify->state == XCB_PROPERTY_NEW_VALUE) {
                if (!m_keeping)
                    dropArrived(conversion, false);
                else if (m_state == State::reading)
                    pieceArrived(conversion);
            }
            return true;
        }
    }
    return false;
}

void SelectionReader::letGo()
{
    if (!m_keeping)
        return;
    m_keeping = false;
    m_spent -= m_held;
    m_held = 0;
    for (Conversion& conversion : m_conversions) {
        std::vector<std::string>().swap(conversion.pieces);
        // A piece that arrived and was not taken (it would have gone past the budget) is taken
        // now: its owner sends the next one, or the empty one that ends the transfer.
        if (conversion.incremental && !conversion.done)
            xcb_delete_property(m_connection, conversion.window, m_property);
    }
}

bool SelectionReader::transfersUnderWay() const noexcept
{
    return std::any_of(m_conversions.begin(), m_conversions.end(), [](const Conversion& c) { return !c.done; });
}

void SelectionReader::dropArrived(Conversion& conversion, bool answer)
{
    // Its type and size, without its bytes.
    Freed head { xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 0, conversion.window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr) };
    if (!head) {
        conversion.done = true; // the server did not answer: nothing more is waited for
        return;
    }
    if (head->type == XCB_NONE) {
        // Nothing there: an answer without a property, or a notice that outlived its piece.
        conversion.done = conversion.done || answer;
        return;
    }
    xcb_delete_property(m_connection, conversion.window, m_property);
    if (answer) {
        conversion.incremental = head->type == m_atoms.incr;
        conversion.done = !conversion.incremental;
    } else if (head->bytes_after == 0) {
        conversion.done = true; // the empty piece that ends it
    }
}

void SelectionReader::listAnswered(Conversion& conversion, uint32_t property)
{
    conversion.answered = true;
    conversion.done = true;
    std::vector<uint32_t> offered;
    if (property != XCB_NONE) {
        Freed reply { take(conversion.window, listedTargets * 4) };
        if (!reply)
            return;
        if (reply->format == 32 && reply->type != m_atoms.incr) {
            const auto* atoms = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
            offered.assign(atoms, atoms + xcb_get_property_value_length(reply.get()) / 4);
        }
    }
    m_state = State::reading;
    if (property == XCB_NONE || offered.empty()) {
        for (const char* name : plainTextTargets)
            offered.push_back(internAtom(m_connection, name));
    }
    choose(offered);
}

void SelectionReader::choose(const std::vector<uint32_t>& offered)
{
    std::vector<uint32_t> targets;
    for (const uint32_t target : offered)
        if (target != XCB_NONE && std::find(targets.begin(), targets.end(), target) == targets.end())
            targets.push_back(target);
    if (targets.size() > listedTargets)
        return stop(State::tooLarge);
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    for (const uint32_t target : targets)
        cookies.push_back(xcb_get_atom_name(m_connection, target));
    std::vector<std::string> names;
    for (const auto cookie : cookies) {
        Freed name { xcb_get_atom_name_reply(m_connection, cookie, nullptr) };
        names.emplace_back(name
                ? std::string(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()))
                : std::string());
    }
    const auto kept = keptTargets(names);
    if (kept.size() > KeptBound::formats)
        return stop(State::tooLarge);
    if (std::find(names.begin(), names.end(), "UTF8_STRING") != names.end()) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (std::find(std::begin(derivedTextTargets), std::end(derivedTextTargets), names[i])
                != std::end(derivedTextTargets))
                m_derivedText.emplace_back(targets[i], names[i]);
    }
    for (const std::size_t i : kept)
        ask(targets[i]);
    finishIfWhole();
}

std::vector<std::size_t> SelectionReader::keptTargets(const std::vector<std::string>& names)
{
    const bool png = std::find(names.begin(), names.end(), "image/png") != names.end();
    const bool utf8 = std::find(names.begin(), names.end(), "UTF8_STRING") != names.end();
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name.empty()
            || std::find(std::begin(describingTargets), std::end(describingTargets), name)
                != std::end(describingTargets))
            continue;
        const bool otherImage = (name.starts_with("image/") && name != "image/png")
            || std::find(std::begin(imageAliases), std::end(imageAliases), name) != std::end(imageAliases);
        if (png && otherImage)
            continue;
        const bool otherText = std::find(std::begin(derivedTextTargets), std::end(derivedTextTargets), name)
            != std::end(derivedTextTargets);
        if (utf8 && otherText)
            continue;
        kept.push_back(i);
    }
    return kept;
}

void SelectionReader::answered(Conversion& conversion, uint32_t property)
{
    conversion.answered = true;
    if (property == XCB_NONE) {
        // Offered but refused: there is nothing of it to give back.
        conversion.done = true;
        conversion.pieces.clear();
        conversion.type = XCB_NONE;
        return finishIfWhole();
    }
    Freed reply { take(conversion.window, room()) };
    if (!reply) {
        // Past the budget: what it answered is taken unread, a transfer it begins to its end.
        if (m_state == State::tooLarge)
            dropArrived(conversion, true);
        return;
    }
    const std::size_t length = std::size_t(xcb_get_property_value_length(reply.get()));
    if (reply->type == m_atoms.incr) {
        // In pieces: deleting the header (as it was read) asked the owner for the first one. It
        // names a lower bound of the size in one 32-bit number, or nothing (xclip).
        if (reply->format != 32 || (length != 0 && length != 4))
            return stop(State::malformed);
        conversion.incremental = true;
        uint32_t size = 0;
        if (length == 4)
            std::memcpy(&size, xcb_get_property_value(reply.get()), 4);
        if (m_spent + size > KeptBound::bytes)
            return stop(State::tooLarge);
        return;
    }
    if (!spend(length))
        return;
    conversion.type = reply->type;
    conversion.format = reply->format ? reply->format : 8;
    conversion.pieces.emplace_back(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    conversion.done = true;
    finishIfWhole();
}

void SelectionReader::pieceArrived(Conversion& conversion)
{
    // Reading deletes the piece, which asks the owner for the next one; an empty piece ends it.
    Freed piece { take(conversion.window, room()) };
    if (!piece)
        return;
    const std::size_t length = std::size_t(xcb_get_property_value_length(piece.get()));
    if (length == 0 && piece->type == XCB_NONE)
        return; // no property there (a notice that outlived its piece): only a typed empty one ends it
    if (length == 0) {
        conversion.done = true;
        return finishIfWhole();
    }
    if (!spend(length))
        return;
    conversion.type = piece->type;
    conversion.format = piece->format ? piece->format : 8;
    const char* bytes = static_cast<const char*>(xcb_get_property_value(piece.get()));
    if (!conversion.pieces.empty() && conversion.pieces.back().size() < smallestPiece)
        conversion.pieces.back().append(bytes, length);
    else
        conversion.pieces.emplace_back(bytes, length);
}

xcb_get_property_reply_t* SelectionReader::take(uint32_t window, std::size_t room)
{
    // At most `room` bytes, in one request: the server deletes the property only when they
    // hold all of it.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 1, window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, uint32_t(room / 4)),
        nullptr);
    if (!reply) {
        stop(State::failed);
        return nullptr;
    }
    if (reply->bytes_after != 0) {
        // Longer than what is left of the budget: it stays where it is, unread but for that.
        std::free(reply);
        stop(State::tooLarge);
        return nullptr;
    }
    return reply;
}

bool SelectionReader::spend(std::size_t bytes)
{
    if (m_spent + bytes > KeptBound::bytes) {
        stop(State::tooLarge);
        return false;
    }
    m_spent += bytes;
    m_held += bytes;
    return true;
}

void SelectionReader::stop(State state)
{
    m_state = state;
    // Past the budget, the owner still hands over what it was asked, to the end.
    if (state == State::tooLarge)
        return letGo();
    // One that answered against the protocol, or a server that did not answer: nothing more is
    // waited for.
    m_spent -= m_held;
    m_held = 0;
    m_keeping = false;
    for (Conversion& conversion : m_conversions) {
        conversion.done = true;
        std::vector<std::string>().swap(conversion.pieces);
    }
}

void SelectionReader::finishIfWhole()
{
    if (m_state == State::reading
        && std::all_of(m_conversions.begin(), m_conversions.end(), [](const Conversion& c) { return c.done; }))
        m_state = State::whole;
}

std::vector<SelectionFormat> SelectionReader::takeFormats()
{
    std::vector<SelectionFormat> formats;
    if (m_state != State::whole)
        return formats;
    // The first conversion asked for the list.
    for (std::size_t i = 1; i < m_conversions.size(); ++i) {
        Conversion& conversion = m_conversions[i];
        if (conversion.type == XCB_NONE)
            continue;
        auto bytes = std::make_shared<SelectionBytes>(std::move(conversion.pieces));
        // A text that others are made from is put together, but where it is ASCII, which they all
        // read the same; the rest stays in its pieces.
        if (conversion.target == m_atoms.utf8String && !m_derivedText.empty() && !bytes->isAscii())
            bytes->join();
        formats.push_back({ .target = conversion.target,
            .type = conversion.type,
            .format = conversion.format,
            .data = std::move(bytes) });
    }
    const auto text = std::find_if(formats.begin(), formats.end(),
        [this](const SelectionFormat& format) { return format.target == m_atoms.utf8String; });
    if (text != formats.end() && !m_derivedText.empty()) {
        const SelectionFormat utf8 = *text;
        // ASCII reads the same in all of them: one copy, and one more for another text (whole).
        std::shared_ptr<const SelectionBytes> latin;
        std::string_view whole;
        if (utf8.data->isAscii()) {
            latin = utf8.data;
        } else {
            whole = utf8.data->at(0, utf8.data->size());
            if (auto text = latin1FromUtf8(whole))
                latin = std::make_shared<const SelectionBytes>(std::move(*text));
        }
        for (const auto& [target, name] : m_derivedText) {
            if (name == "STRING" || (name == "TEXT" && latin)) {
                // TEXT as STRING where it can be, as toolkits give it.
                if (latin)
                    formats.push_back({ .target = target, .type = m_atoms.string, .format = 8, .data = latin });
            } else if (name == "COMPOUND_TEXT") {
                formats.push_back({ .target = target,
                    .type = target,
                    .format = 8,
                    .data = latin ? latin : std::make_shared<const SelectionBytes>(compoundText(whole)) });
            } else {
                formats.push_back({ .target = target, .type = utf8.type, .format = 8, .data = utf8.data });
            }
        }
    }
    // What it holds is counted by whoever keeps it now.
    m_held = 0;
    return formats;
}

} // namespace quillet
