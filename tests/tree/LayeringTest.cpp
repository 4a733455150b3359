#include "LayerCheck.h"
#include "TreeFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <utility>

namespace fs = std::filesystem;

namespace ov::tree {
namespace {

// The real tree against the layers the build links: a file includes only its own layer and those its layer links.
TEST(Layering, EveryIncludeReachesOnlyLinkedLayers) {
    const LayerMap map = readLayerMap(OV_LAYER_MAP);
    ASSERT_FALSE(map.layers.empty());
    const std::vector<Breach> breaches = findBreaches(OV_SOURCE_ROOT, map);
    EXPECT_TRUE(breaches.empty()) << describe(breaches);
}

// The tests, benchmarks and tools against what each of their programs links: a test of a layer reaches only that
// layer and those below it, as the layer's own files do.
TEST(Layering, TestsBenchmarksAndToolsIncludeOnlyWhatTheyLink) {
    const LayerMap map = readLayerMap(OV_LAYER_MAP);
    ASSERT_FALSE(map.users.empty());
    const std::vector<Breach> breaches = findUserBreaches(fs::path(OV_SOURCE_ROOT).parent_path(), map);
    EXPECT_TRUE(breaches.empty()) << describe(breaches);
}

using LayeringFixture = TreeFixture;

TEST_F(LayeringFixture, NamesEachFileAndIncludeThatCrossesTheLayers) {
    write("layers.txt",
          "# a small program\n"
          "base:\n"
          "platform: base\n"
          "audio: base\n"
          "app: platform audio\n"
          "ui/kit: platform\n"
          "ui/tuner: ui/kit app\n"
          "ui/sounds: ui/kit app\n"
          "main.cpp: ui/tuner ui/sounds\n");
    const fs::path src = m_root / "src";
    write("src/base/Clock.h", "#pragma once\n#include <chrono>\n");
    write("src/platform/Device.h", "#pragma once\n#include \"base/Clock.h\"\n#include \"app/App.h\"\n");
    write("src/audio/Engine.h", "#pragma once\n#include \"base/Clock.h\"\n#include \"platform/Device.h\"\n");
    write("src/app/App.h", "#pragma once\n");
    write("src/app/App.cpp", "#include \"app/App.h\"\n#include \"base/Clock.h\"\n\n#include \"ui/kit/Button.h\"\n");
    write("src/ui/kit/Button.h", "#pragma once\n#include <QWidget>\n#include \"base/Clock.h\"\n");
    write("src/ui/tuner/Page.h", "#pragma once\n#include \"ui/kit/Button.h\"\n");
    write("src/ui/tuner/Page.cpp",
          "#include \"ui/tuner/Page.h\"\n#include \"app/App.h\"\n  #  include \"ui/sounds/Surface.h\"\n"
          "#include \"Page.moc\"\n");
    write("src/ui/sounds/Surface.h", "#pragma once\n#include \"Surface2.h\"\n");
    write("src/stray/Thing.h", "#pragma once\n");
    write("src/main.cpp", "#include \"ui/tuner/Page.h\"\n#include \"ui/sounds/Surface.h\"\n#include \"app/App.h\"\n");

    const std::vector<Breach> breaches = findBreaches(src, readLayerMap(m_root / "layers.txt"));

    // file, line, and the include that the message must name (empty for a file that belongs to no layer).
    const std::set<std::tuple<std::string, int, std::string>> expected = {
        {"platform/Device.h", 3, "app/App.h"},            // a layer added later
        {"audio/Engine.h", 3, "platform/Device.h"},       // added earlier, but not linked
        {"app/App.cpp", 4, "ui/kit/Button.h"},            // the widgets, from below them
        {"ui/tuner/Page.cpp", 3, "ui/sounds/Surface.h"},  // one page from another
        {"ui/sounds/Surface.h", 2, "Surface2.h"},         // not a path from the source root
        {"stray/Thing.h", 0, ""},                         // in no layer's folder
    };
    std::set<std::tuple<std::string, int, std::string>> found;
    for (const Breach& b : breaches) {
        std::string named;
        for (const auto& [file, line, include] : expected)
            if (file == b.file && line == b.line && b.text.find(include) != std::string::npos) named = include;
        found.insert({b.file, b.line, named});
    }
    EXPECT_EQ(found, expected) << describe(breaches);
}

TEST_F(LayeringFixture, LinksGoOnlyToLayersAddedBefore) {
    write("layers.txt", "base:\nui: base model\nmodel: base\naudio: base effects\n");
    fs::create_directories(m_root / "src");
    const std::vector<Breach> breaches = findBreaches(m_root / "src", readLayerMap(m_root / "layers.txt"));
    ASSERT_EQ(breaches.size(), 2u) << describe(breaches);
    EXPECT_NE(breaches[0].text.find("ui links model"), std::string::npos) << breaches[0].text;
    EXPECT_NE(breaches[1].text.find("audio links effects"), std::string::npos) << breaches[1].text;
}

TEST_F(LayeringFixture, NamesEachIncludeOfAProgramOutsideTheSourcesThatItDoesNotLink) {
    write("layers.txt",
          "base:\n"
          "model: base\n"
          "app: model\n"
          "ui/kit: base\n"
          "uses tests/support: base\n"
          "uses tests/support/app: app tests/support\n"
          "uses tests/model: model tests/support\n"
          "uses tests/app: app tests/support/app\n"
          "uses bench/engine: model\n");
    write("src/base/Clock.h", "#pragma once\n");
    write("src/model/Preset.h", "#pragma once\n#include \"base/Clock.h\"\n");
    write("src/app/App.h", "#pragma once\n");
    write("src/ui/kit/Button.h", "#pragma once\n");
    write("tests/support/TempDir.h", "#pragma once\n#include <filesystem>\n#include \"base/Clock.h\"\n");
    write("tests/support/app/Harness.h", "#pragma once\n#include \"app/App.h\"\n#include \"support/TempDir.h\"\n");
    write("tests/model/Fixture.h", "#pragma once\n");
    write("tests/model/PresetTest.cpp",
          "#include \"model/Preset.h\"\n#include \"base/Clock.h\"\n#include \"support/TempDir.h\"\n"
          "#include \"Fixture.h\"\n#include \"app/App.h\"\n#include \"support/app/Harness.h\"\n"
          "#include \"Missing.h\"\n#include \"PresetTest.moc\"\n");
    write("tests/app/AppTest.cpp",
          "#include \"support/app/Harness.h\"\n#include \"support/TempDir.h\"\n#include \"base/Clock.h\"\n"
          "#include \"../model/Fixture.h\"\n");
    write("tests/app/AppFixture.h", "#pragma once\n#include \"app/App.h\"\n");
    write("tests/model/LoadTest.cpp", "#include \"../app/AppFixture.h\"\n");
    write("bench/engine/main.cpp", "#include \"model/Preset.h\"\n#include \"ui/kit/Button.h\"\n");
    write("tools/unbuilt/main.cpp", "#include \"ui/kit/Button.h\"\n#include \"Nowhere.h\"\n");

    const std::vector<Breach> breaches = findUserBreaches(m_root, readLayerMap(m_root / "layers.txt"));

    const std::set<std::tuple<std::string, int, std::string>> expected = {
        {"tests/model/PresetTest.cpp", 5, "app/App.h"},              // a layer above the one tested
        {"tests/model/PresetTest.cpp", 6, "support/app/Harness.h"},  // a support library it doesn't link
        {"tests/model/PresetTest.cpp", 7, "Missing.h"},              // no such file anywhere
        {"tests/model/LoadTest.cpp", 1, "../app/AppFixture.h"},      // a fixture of a test above (one below is fine)
        {"bench/engine/main.cpp", 2, "ui/kit/Button.h"},             // the widgets, from an engine benchmark
    };
    std::set<std::tuple<std::string, int, std::string>> found;
    for (const Breach& b : breaches) {
        std::string named;
        for (const auto& [file, line, include] : expected)
            if (file == b.file && line == b.line && b.text.find(include) != std::string::npos) named = include;
        found.insert({b.file, b.line, named});
    }
    EXPECT_EQ(found, expected) << describe(breaches);
}

TEST_F(LayeringFixture, FoldersLeftOutOfTheBuildAreNotChecked) {
    write("layers.txt", "base:\nleft out: ui\n");
    write("src/base/Clock.h", "#pragma once\n");
    write("src/ui/kit/Button.h", "#pragma once\n#include \"nowhere/Else.h\"\n");
    EXPECT_TRUE(findBreaches(m_root / "src", readLayerMap(m_root / "layers.txt")).empty());
}

}  // namespace
}  // namespace ov::tree
