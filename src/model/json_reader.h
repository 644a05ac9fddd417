#pragma once

// The one JSON reader of the client: settings.json, subscription bodies, crypt1 payloads
// and the proxy backup all go through it. simdjson parses the text, and its document is
// handed to a handler value by value, in document order. What simdjson refuses goes
// through nlohmann's parser, which has the last word: so the few texts that only
// nlohmann takes (a byte-order mark before the document, integers beyond 64 bits,
// nesting deeper than simdjson follows) read as they always have.
//
// A handler bounds the nesting itself: a value it skips is still checked but neither
// reported nor walked, so no input reaches deeper into the stack than the handler goes.

#include "model/json.h"

#include <QByteArrayView>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace JsonReader {

// Whether the handler wants the value that starts next.
enum class Next { Read, Skip };

// Receives the values of one document. Integers are reported as nlohmann's parser
// reports them: unsigned when they have no minus sign.
class Handler {
public:
    virtual void null() = 0;
    virtual void boolean(bool value) = 0;
    virtual void integer(std::int64_t value) = 0;
    virtual void unsignedInteger(std::uint64_t value) = 0;
    virtual void floating(double value) = 0;
    virtual void string(std::string_view text) = 0;
    // A member's name. Skip: its value is not reported.
    virtual Next key(std::string_view name) = 0;
    // Skip: neither the contents nor the end of this container are reported.
    virtual Next startObject() = 0;
    virtual Next startArray() = 0;
    virtual void endObject() = 0;
    virtual void endArray() = 0;

protected:
    ~Handler() = default;
};

// Reports the one JSON value of the UTF-8 bytes. False when they are not exactly one
// well-formed JSON value (trailing text refused); what the handler was told is then to
// be thrown away.
bool read(QByteArrayView bytes, Handler& handler);
// The same for text, read in its UTF-8 form.
bool read(QStringView text, Handler& handler);

// What becomes of a container nested deeper than the bound: dropped without a trace (a
// member so dropped is removed, even the earlier value of a repeated name), or replaced
// by a marker that a later walk can recognise.
enum class Beyond { Drop, Mark };

// Which members of an object a reader needs: a member it drops is checked as JSON but
// not built, which keeps a large document small when only a few members matter.
enum class Keep { Drop, Member, Subtree };
using MemberFilter = Keep (*)(std::string_view key);

struct Options {
    int maxDepth; // containers deeper than this (the outermost is at depth 1) are beyond
    Beyond beyond;
    // Without a filter every member is kept; with one, everything below a Subtree member.
    MemberFilter filter = nullptr;
};

// Builds a JSON value from a reader's events, as nlohmann's parser builds it: member
// order kept, a repeated member keeps its first place and takes the last value.
class ValueBuilder final : public Handler {
public:
    explicit ValueBuilder(Options options);

    // The next value goes into target, whose container sits at the given depth (0 when
    // target is the whole document). The target must stay in place until done.
    void begin(Json& target, int depth = 0);
    // The value begun last is complete.
    bool done() const { return m_target == nullptr; }
    // Some content was beyond the bound and became a marker.
    bool cut() const { return m_cut; }

    void null() override;
    void boolean(bool value) override;
    void integer(std::int64_t value) override;
    void unsignedInteger(std::uint64_t value) override;
    void floating(double value) override;
    void string(std::string_view text) override;
    Next key(std::string_view name) override;
    Next startObject() override;
    Next startArray() override;
    void endObject() override;
    void endArray() override;

private:
    Json* place(Json&& value);
    void scalar(Json&& value);
    Next open(Json::value_t type);
    void close();

    Options m_options;
    Json* m_target = nullptr;
    int m_depth = 0;             // depth of the target's container
    std::vector<Json*> m_stack;  // the open containers being built
    Json* m_slot = nullptr;      // the member named by the last key
    std::size_t m_wholeFrom = 0; // stack size at which a kept subtree began; 0: none
    bool m_subtreeNext = false;  // the value of the last key is kept whole
    bool m_cut = false;
};

struct Document {
    Json root;
    bool cut = false; // some content was beyond the bound and became a marker
};

// Nothing when the input is not one JSON value.
std::optional<Document> parse(QByteArrayView bytes, Options options);
std::optional<Document> parse(QStringView text, Options options);

// The marker that stands for content beyond the bound.
bool isCut(const Json& value);
// The value is a marker or holds one at any depth.
bool containsCut(const Json& value);

} // namespace JsonReader
