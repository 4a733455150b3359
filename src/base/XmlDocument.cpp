/*
 * Turns XML text into a tree of XmlNode objects and back, with libxml2 used for the parsing alone.
 * Loading counts bytes, elements and attributes before libxml2 sees the text, parses with entity
 * declarations refused, copies the result into nodes and frees libxml2's tree. A failed load
 * empties the document and keeps the message. Saving walks the nodes recursively into one string,
 * escaping values and noting the first invalid name, and writes the file only when there is none.
 */
#include "base/XmlDocument.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <system_error>

#include "base/FileIO.h"
#include "base/NumberText.h"
#include "base/Utf8.h"

namespace ov {

// ---------------------------------------------------------------------------------------------------------------
// XmlNode

namespace {

// Folds only A to Z and ignores the locale, so the result doesn't depend on the user's settings.
// The four-iterator std::equal makes texts of different length unequal.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// A text that parses as an integer is true when it isn't zero, so "2" is true. Otherwise ASCII
// white space is trimmed and " Yes " is true. Empty text and other words give no value, which
// leaves the caller's fallback in place.
std::optional<bool> parseBool(std::string_view text) {
    if (const auto number = parseInteger(text)) return *number != 0;
    while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || (text.back() >= '\t' && text.back() <= '\r')))
        text.remove_suffix(1);
    if (equalsIgnoringCase(text, "true") || equalsIgnoringCase(text, "yes")) return true;
    if (equalsIgnoringCase(text, "false") || equalsIgnoringCase(text, "no")) return false;
    return std::nullopt;
}

// Assigns only after a successful parse. The getters below rely on this when they pass their own
// fallback as the target: a missing or unparsable attribute returns false with `value` untouched.
template <typename T, typename Parse>
bool readInto(const XmlNode& node, std::string_view name, T& value, Parse parse) {
    const std::string* text = node.attribute(name);
    if (!text) return false;
    const auto parsed = parse(*text);
    if (!parsed) return false;
    value = *parsed;
    return true;
}

}  // namespace

// Names match byte for byte, prefix included. The pointer leads into the node's own list, so it
// must not be kept across changes to the attributes.
const std::string* XmlNode::attribute(std::string_view name) const {
    for (const auto& [key, value] : m_attributes)
        if (key == name) return &value;
    return nullptr;
}

std::string XmlNode::getString(std::string_view name, std::string_view fallback) const {
    const std::string* value = attribute(name);
    return value ? *value : std::string(fallback);
}

// The by-value parameter doubles as the result, here and in the getters below: with "abc" stored,
// getInt(name, 7) returns 7, since read() leaves it alone.
int XmlNode::getInt(std::string_view name, int fallback) const {
    read(name, fallback);
    return fallback;
}

std::int64_t XmlNode::getInt64(std::string_view name, std::int64_t fallback) const {
    read(name, fallback);
    return fallback;
}

double XmlNode::getDouble(std::string_view name, double fallback) const {
    read(name, fallback);
    return fallback;
}

float XmlNode::getFloat(std::string_view name, float fallback) const {
    read(name, fallback);
    return fallback;
}

bool XmlNode::getBool(std::string_view name, bool fallback) const {
    read(name, fallback);
    return fallback;
}

bool XmlNode::read(std::string_view name, std::string& value) const {
    const std::string* text = attribute(name);
    if (!text) return false;
    value = *text;
    return true;
}

bool XmlNode::read(std::string_view name, int& value) const { return readInto(*this, name, value, parseInt); }
bool XmlNode::read(std::string_view name, std::int64_t& value) const {
    return readInto(*this, name, value, parseInteger);
}
bool XmlNode::read(std::string_view name, double& value) const { return readInto(*this, name, value, parseDouble); }
bool XmlNode::read(std::string_view name, float& value) const { return readInto(*this, name, value, parseFloat); }
bool XmlNode::read(std::string_view name, bool& value) const { return readInto(*this, name, value, parseBool); }

// Replaces an existing value in place, so the attribute keeps its position when written and
// setting a name twice doesn't duplicate it. New names go to the end.
void XmlNode::setString(std::string_view name, std::string_view value) {
    for (auto& [key, existing] : m_attributes) {
        if (key == name) {
            existing = value;
            return;
        }
    }
    m_attributes.emplace_back(std::string(name), std::string(value));
}

void XmlNode::setInt(std::string_view name, int value) { setString(name, numberText(value)); }
void XmlNode::setInt64(std::string_view name, std::int64_t value) { setString(name, numberText(value)); }
void XmlNode::setDouble(std::string_view name, double value) { setString(name, numberText(value)); }
void XmlNode::setFloat(std::string_view name, float value) { setString(name, numberText(value)); }
// Written as a digit, which parseBool() takes through its integer branch.
void XmlNode::setBool(std::string_view name, bool value) { setString(name, value ? "1" : "0"); }

void XmlNode::removeAttribute(std::string_view name) {
    std::erase_if(m_attributes, [name](const Attribute& attribute) { return attribute.first == name; });
}

// Looks at direct children only, not deeper, and gives the first match in document order or null.
XmlNode* XmlNode::findChild(std::string_view name) {
    for (XmlNode& child : m_children)
        if (child.m_name == name) return &child;
    return nullptr;
}

// The cast only reuses the search above, which changes nothing; the result becomes const again on
// return.
const XmlNode* XmlNode::findChild(std::string_view name) const { return const_cast<XmlNode*>(this)->findChild(name); }

std::vector<XmlNode*> XmlNode::findChildren(std::string_view name) {
    std::vector<XmlNode*> found;
    for (XmlNode& child : m_children)
        if (child.m_name == name) found.push_back(&child);
    return found;
}

std::vector<const XmlNode*> XmlNode::findChildren(std::string_view name) const {
    std::vector<const XmlNode*> found;
    for (const XmlNode& child : m_children)
        if (child.m_name == name) found.push_back(&child);
    return found;
}

// The returned reference is the child inside this node, not a copy, so callers can go on to fill
// it in.
XmlNode& XmlNode::appendChild(std::string name) { return m_children.emplace_back(std::move(name)); }
XmlNode& XmlNode::appendChild(XmlNode child) { return m_children.emplace_back(std::move(child)); }

void XmlNode::removeChildren(std::string_view name) {
    m_children.remove_if([name](const XmlNode& child) { return child.m_name == name; });
}

// ---------------------------------------------------------------------------------------------------------------
// Reading

namespace {

// xmlInitParser() sets up state shared by the whole process; call_once keeps two threads that load
// their first documents together from running it at the same time.
void initialiseLibxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// libxml2 uses null for absent text. It becomes an empty string here, because a std::string must
// not be built from a null pointer.
std::string fromXmlChars(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

// Keeps the prefix as the document wrote it instead of resolving the namespace, so `<a:b>` is
// looked up and saved as "a:b".
std::string qualifiedName(const xmlNs* ns, const xmlChar* name) {
    if (ns && ns->prefix) return fromXmlChars(ns->prefix) + ":" + fromXmlChars(name);
    return fromXmlChars(name);
}

bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Recurses once per nesting level; libxml2's own depth limit holds this down, as the parser isn't
// given XML_PARSE_HUGE. The result owns copies of all its strings, so the xmlDoc can be freed
// afterwards.
XmlNode toNode(xmlNode* element) {
    XmlNode node(qualifiedName(element->ns, element->name));
    // libxml2 keeps namespace declarations apart from the attributes. They are put back as
    // ordinary attributes, or saved text would use prefixes that it never declares.
    for (const xmlNs* ns = element->nsDef; ns; ns = ns->next)
        node.setString(ns->prefix ? "xmlns:" + fromXmlChars(ns->prefix) : std::string("xmlns"), fromXmlChars(ns->href));
    for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        // A value can be spread over several nodes; this joins them in a newly allocated string,
        // which has to go back through xmlFree().
        xmlChar* value = xmlNodeListGetString(element->doc, attribute->children, 1);
        node.setString(qualifiedName(attribute->ns, attribute->name), fromXmlChars(value));
        xmlFree(value);
    }
    std::string text;
    bool hasElements = false;
    for (xmlNode* child = element->children; child; child = child->next) {
        switch (child->type) {
            case XML_ELEMENT_NODE:
                hasElements = true;
                node.appendChild(toNode(child));
                break;
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                text += fromXmlChars(child->content);
                break;
            default:  // comments and processing instructions are not kept
                break;
        }
    }
    // White space around child elements is layout, and keeping it would stop appendElement() from
    // indenting. Without child elements it is content, so `<a> </a>` keeps its space.
    if (hasElements && isBlank(text)) text.clear();
    node.setText(std::move(text));
    return node;
}

struct ParseState {
    bool declaresEntity = false;
};

// Stops at the first entity declaration, before there is an entity to expand. The flag lets
// parseMemory() tell this stop from a syntax error and give its own message. It is reached through
// _private because the callback receives only the parser context.
void refuseEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    auto* parser = static_cast<xmlParserCtxt*>(context);
    static_cast<ParseState*>(parser->_private)->declaresEntity = true;
    xmlStopParser(parser);
}

// Takes the errors libxml2 would otherwise report elsewhere. The last one is still recorded in the
// context, where parseMemory() fetches it.
void ignoreError(void*, xmlError*) {}

// libxml2 ends its messages with a line break, which is cut off so that the text can stand inside
// a longer one.
std::string describe(const xmlError* error) {
    if (!error || !error->message) return "not well-formed XML";
    std::string message = error->message;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    if (error->line > 0) message = "line " + std::to_string(error->line) + ": " + message;
    return message;
}

}  // namespace

namespace {
/// The most elements a document may have, the most attributes they may have together, and the most one element may
/// have (the parser compares each attribute with every other of its element).
constexpr std::size_t kMaxElements = 1000000;
constexpr std::size_t kMaxAttributes = 2000000;
constexpr std::size_t kMaxAttributesPerElement = 1000;
}  // namespace

// Failed loads end here. The earlier tree is dropped as well, so no old content stays beside the
// new error. The result is always false so that callers can write `return fail(...)`.
bool XmlDocument::fail(std::string error) {
    m_root.reset();
    m_documentType.reset();
    m_standalone.reset();
    m_loaded = false;
    m_error = std::move(error);
    return false;
}

bool XmlDocument::parseMemory(std::string_view text) {
    // The INT_MAX test keeps the cast to int further down valid even when the configured limit is
    // larger.
    if (text.size() > m_maxInputBytes || text.size() > static_cast<std::size_t>(INT_MAX))
        return fail("XML text of " + std::to_string(text.size()) + " bytes is larger than the limit of " +
                    std::to_string(m_maxInputBytes) + " bytes");
    if (isBlank(text)) return fail("empty XML text");
    // Each element and each attribute costs far more in the parsed trees than its few bytes of text: a file of
    // empty elements, or of short attributes, within the size limit would take gigabytes. Every element starts with
    // '<' and a name, and every attribute of its tag has an '=' outside the quoted values, so this bounds them all.
    std::size_t elements = 0, attributes = 0;
    // For `<a x="1=2" y='3'><b/></a>` the scan counts two elements and two attributes: the '='
    // inside the quotes is passed over, and `</a>` is skipped as an end tag.
    for (std::size_t at = text.find('<'); at != std::string_view::npos && at + 1 < text.size();
         at = text.find('<', at + 1)) {
        const unsigned char next = static_cast<unsigned char>(text[at + 1]);
        if (next == '/' || next == '!' || next == '?') continue;
        if (++elements > kMaxElements)
            return fail("XML text of more than " + std::to_string(kMaxElements) + " elements is refused");
        std::size_t own = 0;
        char quote = 0;
        std::size_t end = at + 1;
        for (; end < text.size(); ++end) {
            const char c = text[end];
            // Only the character that opened a value closes it, so the apostrophe in x="it's"
            // doesn't end the value.
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                ++own;
            } else if (c == '>' || c == '<') {
                break;
            }
        }
        if (own > kMaxAttributesPerElement)
            return fail("an XML element of more than " + std::to_string(kMaxAttributesPerElement) +
                        " attributes is refused");
        if ((attributes += own) > kMaxAttributes)
            return fail("XML text of more than " + std::to_string(kMaxAttributes) + " attributes is refused");
        // The next find starts at at + 1, which is `end` itself, so a '<' that ended the scan is
        // still looked at.
        at = end - 1;  // the search goes on at the tag's end
    }
    initialiseLibxml();

    xmlParserCtxt* parser = xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
    if (!parser) return fail("out of memory while parsing XML");
    ParseState state;
    // A pointer to a local is enough, since the callbacks run only within xmlParseDocument()
    // below.
    parser->_private = &state;
    // No network, no DTD loading, no entity substitution; messages are collected rather than printed.
    xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA);
    // Set after the options, because xmlCtxtUseOptions() changes some SAX handlers itself. The
    // handler table belongs to this context, so other parsers keep theirs.
    parser->sax->entityDecl = refuseEntityDeclaration;
    parser->sax->externalSubset = nullptr;
    parser->sax->serror = ignoreError;

    xmlParseDocument(parser);
    xmlDoc* document = parser->myDoc;
    // Freeing the context doesn't free the tree, so from here this function owns it and each path
    // below must release it once.
    parser->myDoc = nullptr;
    const bool wellFormed = parser->wellFormed != 0 && !state.declaresEntity;
    // The message is copied now because the error belongs to the context, which the next call
    // frees.
    const std::string message = state.declaresEntity ? std::string("entity declarations are not allowed")
                                                     : describe(xmlCtxtGetLastError(parser));
    xmlFreeParserCtxt(parser);

    if (!wellFormed || !document) {
        // A parse that failed or was stopped can still leave a partial tree.
        if (document) xmlFreeDoc(document);
        return fail(message);
    }
    xmlNode* rootElement = xmlDocGetRootElement(document);
    if (!rootElement) {
        xmlFreeDoc(document);
        return fail("XML text has no root element");
    }
    m_root = toNode(rootElement);
    m_documentType.reset();
    // A DOCTYPE with neither identifier isn't kept. Its name isn't stored either, as serialise()
    // writes the root's name there.
    if (const xmlDtd* type = document->intSubset; type && (type->ExternalID || type->SystemID))
        m_documentType = DocumentType{fromXmlChars(type->ExternalID), fromXmlChars(type->SystemID)};
    m_standalone.reset();
    // libxml2 uses negative values when the declaration or its standalone part is absent; the
    // optional then stays empty and saving leaves the part out.
    if (document->standalone == 0 || document->standalone == 1) m_standalone = document->standalone == 1;
    xmlFreeDoc(document);
    m_loaded = true;
    m_error.clear();
    return true;
}

bool XmlDocument::loadFile(const std::filesystem::path& path) {
    std::string bytes;
    std::string error;
    if (!readFile(path, bytes, &error, m_maxInputBytes)) return fail(error);
    // The longer message is built from m_error before fail() replaces it.
    if (!parseMemory(bytes)) return fail(path.string() + ": " + m_error);
    return true;
}

// Null both without a root and with a root of another name, so one test tells a caller whether
// this is the kind of document it expects.
const XmlNode* XmlDocument::rootNamed(std::string_view name) const {
    return m_root && m_root->name() == name ? &*m_root : nullptr;
}

XmlNode* XmlDocument::rootNamed(std::string_view name) { return m_root && m_root->name() == name ? &*m_root : nullptr; }

// Replaces the root alone; a document type and standalone setting from an earlier load stay and
// are written with the new tree.
XmlNode& XmlDocument::setRoot(XmlNode root) {
    m_root = std::move(root);
    return *m_root;
}

// ---------------------------------------------------------------------------------------------------------------
// Writing

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

/// Length of the UTF-8 sequence at `i` holding a character that XML 1.0 allows, or 0 when there is none.
std::size_t xmlCharacterLength(std::string_view text, std::size_t i) {
    char32_t code = 0;
    const std::size_t length = decodeUtf8(text, i, code);
    if (length == 0) return 0;
    // XML 1.0 forbids these control characters even as numeric references, so they can't be
    // escaped and have to be replaced.
    if (code < 0x20 && code != '\t' && code != '\n' && code != '\r') return 0;
    if (code == 0xFFFE || code == 0xFFFF) return 0;
    return length;
}

// Bad input is altered rather than refused: a byte that starts no allowed character becomes U+FFFD
// and the walk resumes at the next byte. U+FFFE, three bytes long, therefore turns into three
// replacement characters.
void appendEscaped(std::string& out, std::string_view text, bool inAttribute) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = xmlCharacterLength(text, i);
        if (length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        const char c = text[i];
        if (length > 1) {
            out.append(text.substr(i, length));
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            // XML forbids "]]>" in element text; escaping each '>' avoids having to look at what
            // came before it.
            out += "&gt;";
        } else if (c == '\r') {
            // Parsers turn a raw carriage return into a line feed, while the reference survives
            // loading.
            out += "&#13;";
        } else if (inAttribute && c == '"') {
            // appendElement() puts values in double quotes, so an apostrophe needs no escape.
            out += "&quot;";
        } else if (inAttribute && c == '\n') {
            out += "&#10;";  // else the parser would turn it into a space
        } else if (inAttribute && c == '\t') {
            out += "&#9;";
        } else {
            out += c;
        }
        i += length;
    }
}

// Checks the ASCII characters and lets bytes from 0x80 up pass, so names in other scripts are
// accepted, while "1a", "-a" and "a b" are refused.
bool isXmlName(std::string_view name) {
    if (name.empty()) return false;
    const char first = name.front();
    if (first == '-' || first == '.' || (first >= '0' && first <= '9')) return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) continue;
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                             c == '-' || c == '.' || c == ':';
        if (!allowed) return false;
    }
    return true;
}

void appendIndent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth) * 2, ' '); }

/// Appends the element; returns the first name that is not a valid XML name, or null.
const std::string* appendElement(std::string& out, const XmlNode& node, int depth, bool indent) {
    // Writing goes on after a bad name. An element's own name is tested first, then its
    // attributes, then its children, so the first one in document order is reported. The pointer
    // leads into the node and lasts only while that node is unchanged.
    const std::string* badName = isXmlName(node.name()) ? nullptr : &node.name();
    if (indent) appendIndent(out, depth);
    out += '<';
    out += node.name();
    for (const auto& [name, value] : node.attributes()) {
        if (!badName && !isXmlName(name)) badName = &name;
        out += ' ';
        out += name;
        out += "=\"";
        appendEscaped(out, value, true);
        out += '"';
    }
    if (node.children().empty() && node.text().empty()) {
        out += "/>";
    } else {
        out += '>';
        // An element with both text and children is written as it stands, since indenting would change its text.
        const bool indentChildren = indent && node.text().empty();
        // A node holds one text without its place among the children, so all of it comes first:
        // `<p>a<b/>c</p>` is loaded with the text "ac" and written as `<p>ac<b/></p>`.
        appendEscaped(out, node.text(), false);
        if (indentChildren) out += '\n';
        for (const XmlNode& child : node.children()) {
            // Children inherit indentChildren, so everything below an element with text is written
            // without added white space.
            const std::string* bad = appendElement(out, child, depth + 1, indentChildren);
            if (!badName) badName = bad;
        }
        if (indentChildren) appendIndent(out, depth);
        out += "</";
        out += node.name();
        out += '>';
    }
    // Tests `indent` and not indentChildren: an element with text still ends its own line when its
    // parent is indented.
    if (indent) out += '\n';
    return badName;
}

/// A quoted identifier of the document type, or false when it holds both kinds of quote.
bool appendIdentifier(std::string& out, const std::string& id) {
    // A DOCTYPE identifier has no escapes, so the quote is chosen to suit the text: one that holds
    // a double quote is put in single quotes.
    const char quote = id.find('"') == std::string::npos ? '"' : '\'';
    if (id.find(quote) != std::string::npos) return false;
    out += ' ';
    out += quote;
    out += id;
    out += quote;
    return true;
}

}  // namespace

// Null means that everything could be written properly; otherwise the result points to the
// offending text inside this document. Without a root, `out` holds just the XML declaration.
const std::string* XmlDocument::serialise(std::string& out) const {
    out = "<?xml version=\"1.0\" encoding=\"UTF-8\"";
    if (m_standalone) out += *m_standalone ? " standalone=\"yes\"" : " standalone=\"no\"";
    out += "?>\n";
    if (!m_root) return nullptr;
    const std::string* badName = nullptr;
    if (m_documentType) {
        out += "<!DOCTYPE " + m_root->name();
        out += m_documentType->publicId.empty() ? " SYSTEM" : " PUBLIC";
        // The system identifier follows in both forms: "P" and "s.dtd" give PUBLIC "P" "s.dtd",
        // and an empty public one gives SYSTEM "s.dtd".
        if ((!m_documentType->publicId.empty() && !appendIdentifier(out, m_documentType->publicId)) ||
            !appendIdentifier(out, m_documentType->systemId))
            badName = &m_documentType->systemId;
        out += ">\n";
    }
    const std::string* badElement = appendElement(out, *m_root, 0, true);
    return badName ? badName : badElement;
}

// Drops the name that serialise() reports, so unlike saveFile() it returns text whether or not the
// names are valid.
std::string XmlDocument::toString() const {
    std::string out;
    serialise(out);
    return out;
}

// Failures set m_error directly and don't go through fail(), which would discard the tree; the
// caller can correct the cause and save again.
bool XmlDocument::saveFile(const std::filesystem::path& path) {
    if (!m_root) {
        m_error = path.string() + ": no root element to save";
        return false;
    }
    std::string text;
    if (const std::string* badName = serialise(text)) {
        m_error = path.string() + ": \"" + *badName + "\" is not a valid XML name";
        return false;
    }
    std::string error;
    if (!writeFileAtomically(path, text, &error)) {
        m_error = error;
        return false;
    }
    m_error.clear();
    return true;
}

}  // namespace ov
