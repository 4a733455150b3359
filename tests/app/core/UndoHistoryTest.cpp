#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/UndoHistory.h"

namespace ov {
namespace {

// A document whose state is one text, edited field by field as an editor would.
struct TextDocument {
    std::string text;
    UndoHistory history{4};

    void set(const std::string& value, const QString& name, const std::string& key = {}) {
        std::string before = text;
        text = value;
        history.pushState<std::string>(name, key, before, text, [this](const std::string& s) { text = s; });
    }
};

TEST(UndoHistory, NamesTheStepsItWouldTakeAndTheMenuTexts) {
    TextDocument doc;
    EXPECT_EQ(doc.history.undoText(), "Undo");
    EXPECT_EQ(doc.history.redoText(), "Redo");
    doc.set("a", "Tempo Change");
    doc.set("ab", "Meter Change");
    EXPECT_EQ(doc.history.undoText(), "Undo Meter Change");
    ASSERT_TRUE(doc.history.undo());
    EXPECT_EQ(doc.text, "a");
    // The redo side names the step that redo takes, not the one after it.
    EXPECT_EQ(doc.history.redoText(), "Redo Meter Change");
    EXPECT_EQ(doc.history.undoText(), "Undo Tempo Change");
    ASSERT_TRUE(doc.history.undo());
    EXPECT_EQ(doc.history.redoText(), "Redo Tempo Change");
    EXPECT_FALSE(doc.history.undo());
    ASSERT_TRUE(doc.history.redo());
    ASSERT_TRUE(doc.history.redo());
    EXPECT_EQ(doc.text, "ab");
    EXPECT_FALSE(doc.history.redo());
}

TEST(UndoHistory, ARunOfOneFieldIsOneStepUntilSomethingComesBetween) {
    TextDocument doc;
    for (const char* typed : {"1", "12", "120"})
        doc.set(typed, "Tempo Change", "tempo:0");
    EXPECT_EQ(doc.history.undoCount(), 1);
    doc.set("120x", "Name Change", "name:0");   // another field: a step of its own
    doc.set("120", "Tempo Change", "tempo:0");  // the same field again after it: a new step
    EXPECT_EQ(doc.history.undoCount(), 3);
    doc.history.endMerge();  // the drag ended
    doc.set("90", "Tempo Change", "tempo:0");
    EXPECT_EQ(doc.history.undoCount(), 4);

    // Undo of the merged run puts back the state before its first write; redo the state after its last.
    TextDocument run;
    for (const char* typed : {"1", "12", "120"})
        run.set(typed, "Tempo Change", "tempo:0");
    run.history.undo();
    EXPECT_EQ(run.text, "");
    run.history.redo();
    EXPECT_EQ(run.text, "120");
    // After an undo and redo the next write is a step of its own.
    run.set("121", "Tempo Change", "tempo:0");
    EXPECT_EQ(run.history.undoCount(), 2);
    // Steps without a key never merge.
    run.set("a", "Paste");
    run.set("b", "Paste");
    EXPECT_EQ(run.history.undoCount(), 4);
}

TEST(UndoHistory, TheCleanMarkFollowsTheSavedState) {
    TextDocument doc;
    std::vector<bool> told;
    QObject::connect(&doc.history, &UndoHistory::cleanChanged, [&](bool clean) { told.push_back(clean); });
    EXPECT_TRUE(doc.history.isClean());
    doc.set("a", "Edit");
    EXPECT_FALSE(doc.history.isClean());
    doc.history.setClean();  // saved with "a"
    doc.set("ab", "Edit", "k");
    doc.history.undo();
    EXPECT_TRUE(doc.history.isClean());
    doc.history.undo();
    EXPECT_FALSE(doc.history.isClean());
    doc.history.redo();
    EXPECT_TRUE(doc.history.isClean());
    EXPECT_EQ(told, (std::vector<bool>{false, true, false, true, false, true}));

    // A run of one field after the saved point undoes in one step back to it.
    doc.set("ab", "Edit", "k");
    doc.set("abc", "Edit", "k");
    doc.history.undo();
    EXPECT_EQ(doc.text, "a");
    EXPECT_TRUE(doc.history.isClean());

    // A saved state on the redo side that a new step drops is never clean again.
    doc.history.undo();  // ""
    doc.set("z", "Edit");
    doc.history.undo();
    EXPECT_EQ(doc.text, "");
    EXPECT_FALSE(doc.history.isClean());
    doc.history.redo();
    EXPECT_FALSE(doc.history.isClean());
}

TEST(UndoHistory, KeepsTheLatestStepsUpToItsDepth) {
    TextDocument doc;  // depth 4
    doc.history.setClean();
    for (const char* v : {"a", "b", "c", "d", "e", "f"})
        doc.set(v, QString("Set ") + v);
    EXPECT_EQ(doc.history.undoCount(), 4);
    while (doc.history.undo()) {
    }
    EXPECT_EQ(doc.text, "b");
    // The saved (empty) state went with the oldest steps.
    EXPECT_FALSE(doc.history.isClean());
    EXPECT_EQ(doc.history.redoText(), "Redo Set c");
}

TEST(UndoHistory, EditsMadeWhileAStepIsReplayedAreNotRecorded) {
    UndoHistory history;
    int value = 0;
    const auto set = [&](int v) {
        const int before = value;
        value = v;
        history.pushState<int>("Set", {}, before, v, [&](const int& s) {
            value = s;
            history.push({"Inner", [] {}, [] {}, {}});  // a document announcing its own restore
        });
    };
    set(1);
    set(2);
    history.undo();
    EXPECT_EQ(value, 1);
    EXPECT_EQ(history.undoCount(), 1);
    EXPECT_TRUE(history.canRedo());
}

}  // namespace
}  // namespace ov
