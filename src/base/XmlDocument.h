#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ov {

/// One XML element: a name, attributes in the order they were first set, child elements and text.
/// All text is UTF-8. Numbers are written and read in the C locale whatever the process locale is; a double or
/// float that is written reads back exactly. A value type: copying copies the whole subtree. Not thread-safe;
/// one thread at a time.
class XmlNode {
public:
    using Attribute = std::pair<std::string, std::string>;

    explicit XmlNode(std::string name) : m_name(std::move(name)) {}

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

    // Attributes. A getter returns `fallback` when the attribute is missing or its text is not a number of the
    // asked kind. Numbers are read as the C library's scanf reads them: leading white space is skipped and the
    // longest number at the start is taken ("12px" is 12, "1.5" as an integer is 1); a value out of range for the
    // type counts as unreadable. A boolean is an integer, non-zero being true, or one of "true", "false", "yes",
    // "no" in any case.

    bool hasAttribute(std::string_view name) const { return attribute(name) != nullptr; }
    /// The attribute's text, or null when it is missing. Valid until the attribute is set or removed.
    const std::string* attribute(std::string_view name) const;
    std::string getString(std::string_view name, std::string_view fallback = {}) const;
    int getInt(std::string_view name, int fallback) const;
    std::int64_t getInt64(std::string_view name, std::int64_t fallback) const;
    double getDouble(std::string_view name, double fallback) const;
    float getFloat(std::string_view name, float fallback) const;
    bool getBool(std::string_view name, bool fallback) const;

    /// Reads an attribute into `value` and returns true; leaves `value` as it was and returns false when the
    /// attribute is missing or unreadable. Lets a setting be loaded in one line with its default in place.
    bool read(std::string_view name, std::string& value) const;
    bool read(std::string_view name, int& value) const;
    bool read(std::string_view name, std::int64_t& value) const;
    bool read(std::string_view name, double& value) const;
    bool read(std::string_view name, float& value) const;
    bool read(std::string_view name, bool& value) const;

    /// Setters replace the value of an existing attribute in place, or append a new one.
    void setString(std::string_view name, std::string_view value);
    void setInt(std::string_view name, int value);
    void setInt64(std::string_view name, std::int64_t value);
    /// Shortest text that reads back as the same double ("0.1", "1e+300", "inf", "nan").
    void setDouble(std::string_view name, double value);
    /// Shortest text that reads back as the same float.
    void setFloat(std::string_view name, float value);
    /// Written as "1" or "0".
    void setBool(std::string_view name, bool value);
    void removeAttribute(std::string_view name);
    const std::vector<Attribute>& attributes() const { return m_attributes; }

    // Child elements, in document order. References and pointers to children stay valid while other children are
    // added or removed.

    /// The first child element of that name, or null.
    XmlNode* findChild(std::string_view name);
    const XmlNode* findChild(std::string_view name) const;
    std::vector<XmlNode*> findChildren(std::string_view name);
    std::vector<const XmlNode*> findChildren(std::string_view name) const;
    /// Appends a new empty element and returns it.
    XmlNode& appendChild(std::string name);
    XmlNode& appendChild(XmlNode child);
    void removeChildren(std::string_view name);
    std::list<XmlNode>& children() { return m_children; }
    const std::list<XmlNode>& children() const { return m_children; }

    /// The element's own text (its text and CDATA, joined); white space that only separates child elements is not
    /// text.
    const std::string& text() const { return m_text; }
    void setText(std::string text) { m_text = std::move(text); }

    friend bool operator==(const XmlNode&, const XmlNode&) = default;

private:
    std::string m_name;
    std::vector<Attribute> m_attributes;
    std::list<XmlNode> m_children;
    std::string m_text;
};

/// An XML document with one root element, loaded from a file or from text and saved as UTF-8 XML 1.0.
///
/// Loading never touches the network or any other file: external entities and DTDs are not loaded, and a
/// document that declares entities is refused. Input larger than maxInputBytes() is refused before it is parsed.
/// A failed load leaves no root, loaded() false, and error() saying why (with the line where the parser stopped).
/// Not thread-safe; different documents may be used on different threads.
class XmlDocument {
public:
    static constexpr std::size_t kDefaultMaxInputBytes = std::size_t{64} << 20;

    XmlDocument() = default;
    explicit XmlDocument(XmlNode root) : m_root(std::move(root)) {}

    bool loadFile(const std::filesystem::path& path);
    bool parseMemory(std::string_view text);
    /// Writes through ov::writeFileAtomically: on failure the old file stays and error() says why. False without a
    /// root or when a name in the tree is not a valid XML name.
    bool saveFile(const std::filesystem::path& path);
    /// The document as text: declaration, document type, then the tree indented by two spaces a level. Characters that
    /// XML 1.0 can't hold (control characters other than tab, line feed and carriage return; bytes that are not UTF-8)
    /// are written as U+FFFD, so the text always reads back.
    std::string toString() const;

    /// The document type line (<!DOCTYPE root PUBLIC "publicId" "systemId">): read from a loaded document and
    /// written before the root. Only names it; the DTD is never loaded.
    struct DocumentType {
        std::string publicId;  ///< empty: a SYSTEM identifier only
        std::string systemId;
        friend bool operator==(const DocumentType&, const DocumentType&) = default;
    };
    const std::optional<DocumentType>& documentType() const { return m_documentType; }
    void setDocumentType(std::optional<DocumentType> type) { m_documentType = std::move(type); }
    /// The declaration's standalone="yes" or "no"; left out when empty.
    std::optional<bool> standalone() const { return m_standalone; }
    void setStandalone(std::optional<bool> standalone) { m_standalone = standalone; }

    bool loaded() const { return m_loaded; }
    const std::string& error() const { return m_error; }

    XmlNode* root() { return m_root ? &*m_root : nullptr; }
    const XmlNode* root() const { return m_root ? &*m_root : nullptr; }
    /// The root when it has that name, else null: the check that a file is of the expected kind.
    const XmlNode* rootNamed(std::string_view name) const;
    XmlNode* rootNamed(std::string_view name);
    XmlNode& setRoot(XmlNode root);
    XmlNode& setRoot(std::string name) { return setRoot(XmlNode(std::move(name))); }

    std::size_t maxInputBytes() const { return m_maxInputBytes; }
    void setMaxInputBytes(std::size_t bytes) { m_maxInputBytes = bytes; }

private:
    bool fail(std::string error);
    /// Returns the first name or identifier that XML can't hold, or null.
    const std::string* serialise(std::string& out) const;

    std::optional<XmlNode> m_root;
    std::optional<DocumentType> m_documentType;
    std::optional<bool> m_standalone;
    bool m_loaded = false;
    std::string m_error;
    std::size_t m_maxInputBytes = kDefaultMaxInputBytes;
};

}  // namespace ov
