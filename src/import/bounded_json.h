#pragma once

// A JSON reader for untrusted text whose nesting has a bound. The parser itself keeps
// its place without recursion; a container nested deeper than the bound is not built
// but replaced by a marker, so that nothing that walks or writes the document later
// can exhaust the stack.

#include "model/json.h"

#include <QStringView>
#include <optional>
#include <string_view>

namespace BoundedJson {

// Containers deeper than this (the outermost one has depth 1) become markers.
inline constexpr int maxDepth = 64;

struct Document {
    Json root;
    bool cut = false; // some content was too deep and became a marker
};

// Which members of an object a reader needs: a member it drops is checked as JSON but
// not built, which keeps a large document small when only a few members matter.
enum class Keep { Drop, Member, Subtree };
using MemberFilter = Keep (*)(std::string_view key);

// Nothing when the text is not one JSON value (trailing text included). Without a
// filter every member is kept; with one, everything below a Subtree member is kept.
std::optional<Document> parse(QStringView text, int depthBound = maxDepth, MemberFilter filter = nullptr);

// The marker that stands for content below the bound.
bool isCut(const Json& value);
// The value is a marker or holds one at any depth.
bool containsCut(const Json& value);

} // namespace BoundedJson
