#pragma once

// The one JSON reader of the client: settings.json, subscription bodies, crypt1 payloads
// and the proxy backup all go through it. simdjson parses the text into a document that
// readers walk directly. What simdjson refuses goes through nlohmann's parser, which
// has the last word: the few texts that only nlohmann takes (a byte-order mark before
// the document, integers beyond 64 bits, nesting deeper than simdjson follows) are
// rewritten by it into a form simdjson takes, so they read as they always have.
//
// Readers bound the nesting themselves: what lies deeper than their bound is neither
// built nor walked, so no input reaches deeper into the stack than a reader goes.

#include "model/json.h"

#include <QByteArrayView>
#include <QStringView>
#include <memory>
#include <optional>
#include <simdjson.h>
#include <string_view>

namespace JsonReader {

using Element = simdjson::dom::element;

// The deepest bound a reader may set. Containers nested deeper than this reach readers
// only as empty ones of the same kind.
inline constexpr int maxBound = 1000;

// One JSON value parsed from a text; its elements live as long as it does.
class Parsed {
public:
    // Nothing when the UTF-8 bytes are not exactly one well-formed JSON value
    // (trailing text refused).
    static std::optional<Parsed> read(QByteArrayView bytes);
    // The same for text, read in its UTF-8 form.
    static std::optional<Parsed> read(QStringView text);

    Element root() const { return m_root; }

private:
    static std::optional<Parsed> readUtf8(std::string_view bytes, bool padded);

    std::unique_ptr<simdjson::dom::parser> m_parser;
    Element m_root;
};

// What becomes of a container nested deeper than the bound: dropped without a trace (a
// member so dropped is removed, even the earlier value of a repeated name), or replaced
// by a marker, a binary value, which no JSON text holds.
enum class Beyond { Drop, Mark };

// Which members of an object a reader needs: a member it drops is not built, which keeps
// a large document small when only a few members matter.
enum class Keep { Drop, Member, Subtree };
using MemberFilter = Keep (*)(std::string_view key);

struct Options {
    int maxDepth; // containers deeper than this (the outermost is at depth 1) are beyond
    Beyond beyond;
    // Without a filter every member is kept; with one, everything below a Subtree member.
    MemberFilter filter = nullptr;
};

// Builds JSON values from a parsed document as nlohmann's parser builds them: member
// order kept, a repeated member keeps its first place and takes the last value.
class Builder {
public:
    explicit Builder(Options options);

    // The value of an element whose container sits at the given depth (0 for the root);
    // nothing when it is a container beyond the bound that is dropped.
    std::optional<Json> build(Element element, int depth);
    // Puts a member into an object, where depth is the object's own depth.
    void setMember(Json& object, std::string_view key, Element value, int depth);
    // Some content was beyond the bound and became a marker.
    bool cut() const { return m_cut; }

private:
    std::optional<Json> value(Element element, int depth, bool whole);
    void member(Json& object, std::string_view key, Element value, int depth, bool whole);

    Options m_options;
    bool m_cut = false;
};

// Whether an element is a container nested beyond the bound, its own depth given.
bool isBeyond(Element element, int depth, int maxDepth);

struct Document {
    Json root;
    bool cut = false; // some content was beyond the bound and became a marker
};

// A whole document built; nothing when the input is not one JSON value.
std::optional<Document> parse(QByteArrayView bytes, Options options);
std::optional<Document> parse(QStringView text, Options options);

} // namespace JsonReader
