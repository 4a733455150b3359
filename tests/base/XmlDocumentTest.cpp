/*
 * Checks an XML tree that is built, written, parsed and read back, on text in memory and on files.
 * XmlNode holds name, text, attributes and children, with typed getters that fall back to a given
 * default; XmlDocument owns the root and does the parsing and saving. After a failed parse the
 * document has no root and error() holds the reason, so the tests look at both. The later tests
 * feed input that must be refused, such as entities, oversized text and too many attributes, and
 * check that a failed save leaves the earlier file as it was.
 */
#include "base/XmlDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "base/FileIO.h"
#include "support/ScopedLocale.h"
#include "support/TempDir.h"

namespace {

using ov::XmlDocument;
using ov::XmlNode;

// Parses text that is expected to be well formed and hands the document over by value. The nodes
// belong to the document, so callers that keep a reference to its root store the document first.
XmlDocument parsed(std::string_view text) {
    XmlDocument document;
    EXPECT_TRUE(document.parseMemory(text)) << document.error();
    return document;
}

TEST(XmlDocument, TreeRoundTripsThroughFileExactlyInGermanLocale) {
    // This locale writes a decimal comma. It stays in force for both saving and loading, so a
    // number conversion that followed the locale would show up as "0,1" in the file or as a wrong
    // value afterwards.
    ov::test::ScopedLocale german;
    if (!german.available()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";

    const double doubles[] = {0.1,
                              1.0 / 3.0,
                              -0.0,
                              1e-300,
                              std::numeric_limits<double>::denorm_min(),
                              std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::infinity(),
                              123456789.123456789};
    XmlNode root("MetroPresetGroup");
    // A parser turns a raw line break or tab inside an attribute into a space. The writer
    // therefore has to escape them, as well as the quotes, or the comparison with the original
    // tree would fail.
    root.setString("name", "Übung «Tonleiter» 音階 🎻 & <x> \"q\" 'a'\n\ttab\rcr  two  spaces");
    root.setInt("min", std::numeric_limits<int>::min());
    root.setInt64("big", std::numeric_limits<std::int64_t>::max());
    root.setFloat("gain", 0.1f);
    root.setBool("on", true);
    root.setBool("off", false);
    for (std::size_t i = 0; i < std::size(doubles); ++i)
        root.setDouble("d" + std::to_string(i), doubles[i]);
    XmlNode& preset = root.appendChild("MetroPreset");
    // The spaces at both ends are part of the value. As this node also has a child, any line
    // breaks or indentation added for layout must not end up in the text.
    preset.setText("  text with <markup> & spaces  ");
    preset.appendChild("Empty");
    root.appendChild("MetroPreset").appendChild("Deep").appendChild("Deeper").setDouble("tempo", 92.5);
    XmlNode& mixed = root.appendChild("Mixed");
    mixed.setText("before");
    mixed.appendChild("inner").setText("x");

    ov::test::TempDir dir;
    XmlDocument out(root);
    ASSERT_TRUE(out.saveFile(dir / "presets.xml")) << out.error();

    std::string bytes;
    ASSERT_TRUE(ov::readFile(dir / "presets.xml", bytes));
    // rfind with position 0 can only match at the very start, so this is a "begins with" test.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
    EXPECT_NE(bytes.find("d0=\"0.1\""), std::string::npos) << "decimal point, not comma";
    EXPECT_NE(bytes.find("tempo=\"92.5\""), std::string::npos);

    XmlDocument in;
    ASSERT_TRUE(in.loadFile(dir / "presets.xml")) << in.error();
    EXPECT_TRUE(in.loaded());
    ASSERT_NE(in.rootNamed("MetroPresetGroup"), nullptr);
    // Asking for another root name gives null, which lets a caller tell a wrong kind of file from
    // the right one.
    EXPECT_EQ(in.rootNamed("DroneSequencePreset"), nullptr);
    const XmlNode& back = *in.root();
    EXPECT_EQ(back, root);
    for (std::size_t i = 0; i < std::size(doubles); ++i) {
        // 42.0 is not among the values, so an attribute that was lost or could not be read cannot
        // pass unnoticed.
        const double value = back.getDouble("d" + std::to_string(i), 42.0);
        EXPECT_EQ(value, doubles[i]);
        // -0.0 and 0.0 compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(value), std::signbit(doubles[i]));
    }
    EXPECT_EQ(back.getFloat("gain", 0), 0.1f);
    EXPECT_EQ(back.getInt("min", 0), std::numeric_limits<int>::min());
    EXPECT_EQ(back.getInt64("big", 0), std::numeric_limits<std::int64_t>::max());
    // NaN is unequal even to itself, so it cannot be part of the table or of the tree comparison
    // above.
    EXPECT_TRUE(std::isnan(parsed("<a v=\"nan\"/>").root()->getDouble("v", 0)));
}

TEST(XmlDocument, AttributeOrderIsFirstInsertionAndSetReplacesInPlace) {
    XmlNode node("a");
    node.setInt("z", 1);
    node.setInt("b", 2);
    // Changes z from 1 to 3 but leaves it in front of b, as the expected text shows.
    node.setInt("z", 3);
    EXPECT_EQ(XmlDocument(node).toString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a z=\"3\" b=\"2\"/>\n");
}

TEST(XmlDocument, DeclarationAndDocumentTypeAreWrittenAndRead) {
    XmlDocument document(XmlNode("score-partwise"));
    document.setStandalone(false);
    document.setDocumentType(
        XmlDocument::DocumentType{"-//Example//DTD Score 2.0//EN", "http://example.invalid/s.dtd"});
    const std::string text = document.toString();
    // Cuts the text just before the root element. The document type line also contains the root's
    // name, but not directly after a "<".
    EXPECT_EQ(text.substr(0, text.find("<score")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
              "<!DOCTYPE score-partwise PUBLIC \"-//Example//DTD Score 2.0//EN\" \"http://example.invalid/s.dtd\">\n");
    const XmlDocument back = parsed(text);
    EXPECT_EQ(back.documentType(), document.documentType());
    EXPECT_EQ(back.standalone(), false);
    // Writing the parsed document again must give the same text, so standalone="no" and both
    // identifiers have to survive reading.
    EXPECT_EQ(back.toString(), text);

    const XmlDocument plain = parsed("<a/>");
    EXPECT_FALSE(plain.documentType());
    EXPECT_FALSE(plain.standalone());
}

// Numbers are read from the front as far as they go: "12px" gives 12, and "1e3" is 1 as an int but
// 1000 as a double. A value out of range counts as unreadable for that type only: "99999999999"
// gives the int default but a proper double, "1e999" the reverse. Bools also accept words, here
// "true" and "No", and "0.5" reads as false.
TEST(XmlDocument, GettersGiveTheDefaultForMissingOrUnreadableText) {
    struct Row {
        const char* text;  // null: attribute missing
        int asInt;
        double asDouble;
        int asBool;  // -1: the default
    };
    // Defaults: int -7, double -7.5, bool stays as given.
    const Row rows[] = {
        {nullptr, -7, -7.5, -1}, {"", -7, -7.5, -1},      {"abc", -7, -7.5, -1}, {" 12", 12, 12.0, 1},
        {"+5", 5, 5.0, 1},       {"-3", -3, -3.0, 1},     {"12px", 12, 12.0, 1}, {"1.5", 1, 1.5, 1},
        {"0.5", 0, 0.5, 0},      {"0", 0, 0.0, 0},        {"1e3", 1, 1000.0, 1}, {"99999999999", -7, 99999999999.0, 1},
        {"1e999", 1, -7.5, 1},   {"0,5", 0, 0.0, 0},      {"true", -7, -7.5, 1}, {"No", -7, -7.5, 0},
        {"+-1", -7, -7.5, -1},   {"maybe", -7, -7.5, -1},
    };
    for (const Row& row : rows) {
        XmlNode node("n");
        if (row.text) node.setString("v", row.text);
        const std::string label = row.text ? row.text : "(missing)";
        EXPECT_EQ(node.getInt("v", -7), row.asInt) << label;
        EXPECT_EQ(node.getDouble("v", -7.5), row.asDouble) << label;
        // Both defaults are tried, because with one alone a real result could not be told from the
        // default.
        for (const bool fallback : {false, true})
            EXPECT_EQ(node.getBool("v", fallback), row.asBool < 0 ? fallback : row.asBool == 1) << label;
        int kept = 99;
        // read() reports whether there was a number and leaves the variable alone if not. The
        // table uses -7 to mean "unreadable", so no row may hold the text "-7".
        EXPECT_EQ(node.read("v", kept), row.asInt != -7) << label;
        EXPECT_EQ(kept, row.asInt != -7 ? row.asInt : 99) << label;
    }
    XmlNode node("n");
    EXPECT_EQ(node.attribute("v"), nullptr);
    EXPECT_EQ(node.getString("v", "fallback"), "fallback");
}

TEST(XmlDocument, ParsesChildrenTextAndEncodings) {
    const XmlDocument document = parsed(
        "<?xml version=\"1.0\"?>\n<!-- saved settings -->\n<Config tempo=\"120\">\n"
        "  <Item n=\"1\"/>\n  <Other/>\n  <Item n=\"2\"><![CDATA[a<b]]> &amp; c&#233;</Item>\n"
        "  <Item n=\"3\">  </Item>\n</Config>\n");
    const XmlNode& root = *document.root();
    EXPECT_EQ(root.name(), "Config");
    // White space between child elements is dropped, whereas an element with nothing but spaces,
    // like the third Item, keeps them.
    EXPECT_EQ(root.text(), "");
    EXPECT_EQ(root.children().size(), 4u);
    const auto items = root.findChildren("Item");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->getInt("n", 0), 1);
    EXPECT_EQ(items[2]->getInt("n", 0), 3);
    // The CDATA section, the &amp; and the character reference come out joined as one text.
    EXPECT_EQ(items[1]->text(), "a<b & c\u00e9");
    EXPECT_EQ(items[2]->text(), "  ");
    // Compares addresses: findChild and findChildren both point at the nodes in the tree and do
    // not copy them.
    EXPECT_EQ(root.findChild("Item"), items[0]);
    EXPECT_EQ(root.findChild("Missing"), nullptr);

    // Latin-1 input comes out as UTF-8.
    const XmlDocument latin = parsed("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a n=\"M\xFC\x64\"/>");
    // FC is ü in Latin-1. The d in the input is written as \x64 because a plain d would be taken
    // as a further digit of the \xFC escape.
    EXPECT_EQ(latin.root()->getString("n"), "M\u00fcd");
}

TEST(XmlDocument, MalformedInputIsAClearErrorAndLeavesNoTree) {
    const char* const inputs[] = {
        "",
        "   \n",
        "not xml",
        "<a>",
        "<a></b>",
        "<a/><b/>",
        "<?xml version=\"1.0\"?>",
        "<a x=1/>",
        "<a>&undefined;</a>",
        "<a>\xFF\xFE</a>",
        "<a x=\"1\" x=\"2\"/>",
    };
    for (const char* input : inputs) {
        XmlDocument document;
        // Gives the document a tree beforehand, to show that a failed parse removes the old one
        // too instead of leaving it in place.
        document.setRoot("Previous");
        EXPECT_FALSE(document.parseMemory(input)) << input;
        EXPECT_FALSE(document.loaded()) << input;
        EXPECT_EQ(document.root(), nullptr) << input;
        EXPECT_FALSE(document.error().empty()) << input;
    }
    XmlDocument document;
    EXPECT_FALSE(document.parseMemory("<a>\n<b>\n</a>"));
    EXPECT_NE(document.error().find("line 3"), std::string::npos) << document.error();

    ov::test::TempDir dir;
    EXPECT_FALSE(document.loadFile(dir / "missing.xml"));
    EXPECT_NE(document.error().find("missing.xml"), std::string::npos) << document.error();
}

TEST(XmlDocument, NeverLoadsEntitiesOrDtds) {
    ov::test::TempDir dir;
    const std::string secretPath = (dir / "secret.txt").string();
    ASSERT_TRUE(ov::writeFileAtomically(dir / "secret.txt", "SECRET"));
    ASSERT_TRUE(ov::writeFileAtomically(dir / "evil.dtd", "<!ATTLIST a injected CDATA \"SECRET\">"));

    // Entities declared inside the document are refused whether they point to a file, an address
    // or plain text. The last input is small but would grow: a0 has 10 characters, a1 100, a2 1000
    // and a3 8000.
    const std::string refused[] = {
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + secretPath + "\">]><a>&x;</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file://" + (dir / "evil.dtd").string() + "\"> %p;]><a/>",
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]><a>&x;</a>",
        // Exponential expansion.
        "<!DOCTYPE a [<!ENTITY a0 \"xxxxxxxxxx\"><!ENTITY a1 \"&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;\">"
        "<!ENTITY a2 \"&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;\"><!ENTITY a3 \"&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;\">]>"
        "<a>&a3;&a3;&a3;&a3;&a3;&a3;&a3;</a>",
    };
    for (const std::string& input : refused) {
        XmlDocument document;
        EXPECT_FALSE(document.parseMemory(input)) << input;
        EXPECT_NE(document.error().find("entity"), std::string::npos) << document.error();
    }

    // A document type that names an outside DTD is read, but the DTD is not: no attribute arrives from it.
    const XmlDocument withDoctype =
        parsed("<!DOCTYPE a SYSTEM \"file://" + (dir / "evil.dtd").string() + "\"><a own=\"1\"/>");
    EXPECT_FALSE(withDoctype.root()->hasAttribute("injected"));
    // Just the element's own attribute; one added by the DTD's default would make two.
    EXPECT_EQ(withDoctype.root()->attributes().size(), 1u);
    // Nor does an entity that only the outside DTD declares.
    ASSERT_TRUE(ov::writeFileAtomically(dir / "entity.dtd", "<!ENTITY x \"SECRET\">"));
    XmlDocument usesOutsideEntity;
    // Refusing this input and loading it without the entity's text are both accepted; only the
    // outside content showing up is an error.
    if (usesOutsideEntity.parseMemory("<!DOCTYPE a SYSTEM \"file://" + (dir / "entity.dtd").string() +
                                      "\"><a>&x;</a>")) {
        EXPECT_EQ(usesOutsideEntity.root()->text().find("SECRET"), std::string::npos);
    }
}

TEST(XmlDocument, InputOverTheLimitIsRefusedBeforeParsing) {
    const std::string big = "<a>" + std::string(1000, 'x') + "</a>";
    XmlDocument document;
    // The text is 1007 bytes long, 3 + 1000 + 4. The same limit holds for memory and for files.
    document.setMaxInputBytes(500);
    EXPECT_FALSE(document.parseMemory(big));
    EXPECT_NE(document.error().find("limit"), std::string::npos) << document.error();

    ov::test::TempDir dir;
    ASSERT_TRUE(ov::writeFileAtomically(dir / "big.xml", big));
    EXPECT_FALSE(document.loadFile(dir / "big.xml"));
    EXPECT_NE(document.error().find("limit"), std::string::npos) << document.error();
    // The same file loads once the limit is back at its default, so the limit alone was the reason
    // for the refusal, and a document can be used again after an error.
    document.setMaxInputBytes(XmlDocument::kDefaultMaxInputBytes);
    EXPECT_TRUE(document.loadFile(dir / "big.xml")) << document.error();
}

// Attributes cost memory as elements do, and the parser compares each with every other of its element: both
// counts are bounded before parsing. Only '=' outside quoted values counts, so values and text may hold it.
TEST(XmlDocument, TooManyAttributesAreRefusedBeforeParsing) {
    // Builds one empty element with the given number of differently named attributes; equal names
    // would make it malformed for another reason.
    const auto element = [](int attributes, const std::string& value) {
        std::string tag = "<a";
        for (int i = 0; i < attributes; ++i)
            tag += " n" + std::to_string(i) + "=\"" + value + "\"";
        return tag + "/>";
    };
    struct Case {
        const char* what;
        std::string text;
        bool loads;
    };
    const Case cases[] = {
        {"one element at the limit, '=' and '>' in its values", element(1000, "x=>y"), true},
        {"one element past it", element(1001, ""), false},
        {"'=' in text", "<a b='1'>" + std::string(5000, '=') + "</a>", true},
        {"more than two million in all",
         "<r>" +
             [&] {
                 std::string many;
                 // 2001 elements of 1000 attributes make 2001000. Each element is within its own
                 // limit, so only the total can cause the refusal.
                 for (int i = 0; i < 2001; ++i)
                     many += element(1000, "");
                 return many;
             }() +
             "</r>",
         false},
    };
    for (const Case& c : cases) {
        XmlDocument document;
        EXPECT_EQ(document.parseMemory(c.text), c.loads) << c.what << ": " << document.error();
        if (!c.loads) {
            EXPECT_NE(document.error().find("attributes"), std::string::npos) << document.error();
        }
    }
}

TEST(XmlDocument, TextThatXmlCannotHoldIsReplacedSoTheFileStillLoads) {
    XmlNode node("a");
    // The length 14 covers the text up to "nul". The zero byte is added separately, since a string
    // built from a plain literal would end there.
    node.setString("v", std::string("bell\x07 bad\xC3 nul", 14) + std::string(1, '\0') + "end");
    node.setText("overlong \xC0\xAF surrogate \xED\xA0\x80");
    const XmlDocument back = parsed(XmlDocument(node).toString());
    const std::string fffd = "\uFFFD";
    EXPECT_EQ(back.root()->getString("v"), "bell" + fffd + " bad" + fffd + " nul" + fffd + "end");
    // Each invalid byte gets its own replacement character: two for C0 AF, three for ED A0 80.
    EXPECT_EQ(back.root()->text(), "overlong " + fffd + fffd + " surrogate " + fffd + fffd + fffd);
}

TEST(XmlDocument, SaveFailuresKeepTheOldFile) {
    ov::test::TempDir dir;
    const auto path = dir / "config.xml";
    XmlDocument good(XmlNode("Config"));
    ASSERT_TRUE(good.saveFile(path));

    for (const char* badName : {"", "two words", "1st", "a<b"}) {
        XmlNode root("Config");
        // The bad attribute name sits in a child, so it has to be found below the root and still
        // before the existing file is touched.
        root.appendChild("Child").setInt(badName, 1);
        XmlDocument bad(root);
        EXPECT_FALSE(bad.saveFile(path)) << badName;
        EXPECT_FALSE(bad.error().empty());
    }
    // A document without a root has nothing to write, so saving fails too.
    XmlDocument empty;
    EXPECT_FALSE(empty.saveFile(path));
    // The missing folder is not created; the error names it.
    EXPECT_FALSE(good.saveFile(dir / "missing-folder" / "config.xml"));
    EXPECT_NE(good.error().find("missing-folder"), std::string::npos) << good.error();

    XmlDocument reread;
    ASSERT_TRUE(reread.loadFile(path));
    EXPECT_NE(reread.rootNamed("Config"), nullptr);
    // The refused documents all had a Child, so a root without children proves that the file is
    // still the first one saved.
    EXPECT_TRUE(reread.root()->children().empty());
}

}  // namespace
