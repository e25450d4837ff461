#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// A JSON text (RFC 8259) read into a tree that keeps what the text says: an object's members in
// the order written (a name used twice too), numbers as their digits were written. Writing the
// tree back gives the same values, compact or indented.
struct JsonNode {
    enum class Kind { Null, False, True, Number, String, Array, Object };
    Kind kind = Kind::Null;
    QString name;  // the member's name, in an object
    QString value; // a number's text as written, or a string's characters
    std::vector<JsonNode> children;

    bool isContainer() const { return kind == Kind::Array || kind == Kind::Object; }
};

// The tree of `text`, or nothing when it is not one JSON value (surrounding blanks allowed).
// Nesting deeper than kMaxJsonDepth is refused rather than followed. Never throws.
inline constexpr int kMaxJsonDepth = 256;
std::optional<JsonNode> parseJson(QStringView text);

// The JSON text of `node`: compact (no blanks), or indented by two spaces a level with one member
// or element a line. Strings escape '"', '\' and control characters.
QString writeJson(const JsonNode& node, bool indented);

// The scalar a user typed for a value of kind `kind`: a string takes the text as it is; a number,
// true, false or null takes a JSON literal (a number, true, false, null), and any other text
// makes it a string.
JsonNode jsonScalar(JsonNode::Kind kind, const QString& typed);
