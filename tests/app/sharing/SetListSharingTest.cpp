// The set-list sharing layer through its own interface, with a service that the test plays.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QString>
#include <QVariantMap>

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "app/sharing/DittoManager.h"
#include "app/sharing/RecoveryPassword.h"
#include "base/RandomText.h"
#include "base/XmlDocument.h"
#include "model/OVConfig.h"

using namespace ov;

namespace {

/// A service whose user is "me"; it takes every shared document (unless told not to) and lets the test report
/// documents as if they came from the network.
class FakeService : public DittoSyncManager {
public:
    // The manager holds this id against a configuration's owner and writers to decide whether the
    // user may write.
    QString getOwnerId() const override { return QStringLiteral("me"); }
    QString getUserName() const override { return QStringLiteral("Me"); }
    // The document is recorded before a refusal is decided, so shared also holds the refused ones.
    // Ids follow the length of the list, the first being "doc1".
    std::optional<QString> shareDocumentWithDictionary(const QVariantMap& document, const QString&) override {
        shared.push_back(document);
        if (refuse) return std::nullopt;
        return QStringLiteral("doc%1").arg(shared.size());
    }
    std::optional<QString> shareDocumentWithJsonDoc(const QString& json, const QString&) override {
        // Counted apart from the other documents, so the first text shared gets "json1" however
        // many configurations went before.
        sharedJson.push_back(json);
        return QStringLiteral("json%1").arg(sharedJson.size());
    }
    // Goes through the delegate as an insertion would, so it needs a manager that has already
    // taken this service.
    void report(const QVariantMap& document, const QString& collection, const QString& author) {
        delegate()->documentInsertedWithDocJson(document, collection, author);
    }
    std::vector<QVariantMap> shared;
    std::vector<QString> sharedJson;
    bool refuse = false;
};

struct Sharing {
    OVConfig config;
    std::vector<bool> changes;  // one entry a groups-changed call: whether what plays must be rebuilt
    // Not owned: the manager holds the service, and this pointer is good only as long as the
    // manager lives.
    FakeService* service = nullptr;
    std::unique_ptr<DittoManager> manager;

    Sharing() {
        auto fake = std::make_unique<FakeService>();
        // The address is taken before the move below, after which fake is empty.
        service = fake.get();
        manager = std::make_unique<DittoManager>(
            config, [this](bool rebuild) { changes.push_back(rebuild); }, std::move(fake));
    }
};

// The id "_config" marks a document as its collection's configuration and not a set list. The
// writers map user ids to names. The password "x" is no hash, so a test that recovers a collection
// has to replace it.
QVariantMap configDocument(const QString& owner, QVariantMap writers) {
    return {{"_id", "_config"},   {"name", "Band"},           {"ownerid", owner},
            {"ownername", owner}, {"recovery_password", "x"}, {"writers", writers}};
}

// Builds the nesting that shared set lists have: elements of one name form an array under that
// name, even when there is just one, as with the single preset and its single tempo entry.
QVariantMap setListDocument(const QString& id, const QString& name, double tempo) {
    const QVariantMap entry{{"tempo", tempo}, {"starting_tempo", tempo}};
    const QVariantMap preset{{"name", "Intro"}, {"TempoMap", QVariantMap{{"MetroTempoMapInfo", QVariantList{entry}}}}};
    return {{"_id", id}, {"name", name}, {"loop_presets", false}, {"MetronomePreset", QVariantList{preset}}};
}

}  // namespace

TEST(SetListSharing, IdsAreDrawnFromTheAlphabetWithoutLookAlikes) {
    std::set<char> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = randomIdString(8);
        ASSERT_EQ(id.size(), 8u);
        seen.insert(id.begin(), id.end());
    }
    for (const char c : seen)
        EXPECT_NE(std::string_view("123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").find(c),
                  std::string_view::npos)
            << c;
    // With even draws a given character is missed with a chance of about 1 in 10^12, so the bound
    // of 50 leaves ample room.
    EXPECT_GT(seen.size(), 50u) << "1,600 draws reach nearly all 59 characters";
    // There are 59^8, about 1.5e14, ids of this length, so two equal ones in a row would point to
    // a source that repeats itself.
    EXPECT_NE(randomIdString(8), randomIdString(8));
}

TEST(SetListSharing, TheProgramsOwnServiceSharesNothingAndNothingMayBeWritten) {
    OVConfig config;
    // A null service is allowed and makes the manager use the program's own. The calls below must
    // then report failure by an empty result or false and leave no configuration behind.
    DittoManager manager(config, nullptr);
    EXPECT_EQ(manager.createCollection("Band", "secret"), std::nullopt);
    EXPECT_EQ(manager.registerDefaultCollection(), std::nullopt);
    EXPECT_TRUE(manager.collectionConfigs().empty());
    // No configuration is known under this name, and without one nobody counts as a writer.
    EXPECT_FALSE(manager.allowedToWriteToCollection("Band"));
    EXPECT_EQ(manager.shareDocument("{}", "Band"), std::nullopt);
    EXPECT_FALSE(manager.removeDocument("doc", "Band"));
}

TEST(SetListSharing, ACollectionStoresTheBcryptHashOfItsPasswordAndTheOwnerAsItsOneWriter) {
    Sharing s;
    const auto collection = s.manager->createCollection("Band", "open sesame");
    ASSERT_TRUE(collection);
    // The caller gets a drawn id of eight characters, not the name "Band", and uses it for all
    // further calls.
    EXPECT_EQ(collection->size(), 8);
    const QVariantMap& config = s.manager->collectionConfigs().at(*collection);
    EXPECT_EQ(config.value("_id").toString(), "_config");
    EXPECT_EQ(config.value("ownerid").toString(), "me");
    EXPECT_EQ(config.value("writers").toMap(), (QVariantMap{{"me", "Me"}}));
    const std::string hash = config.value("recovery_password").toString().toStdString();
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // hash begins with the bcrypt mark of version 2b and cost 10.
    EXPECT_EQ(hash.rfind("$2b$10$", 0), 0u) << hash;
    // A bcrypt hash has 60 characters: 7 for this prefix, 22 for the salt and 31 for the digest.
    EXPECT_LT(hash.size(), 64u);
    EXPECT_TRUE(checkRecoveryPassword("open sesame", hash));
    // One letter in another case is enough to fail.
    EXPECT_FALSE(checkRecoveryPassword("open sesamE", hash));
    EXPECT_TRUE(s.manager->allowedToWriteToCollection(*collection));
    // The id comes straight from the service and is handed on unchanged.
    EXPECT_EQ(s.manager->shareDocument("{\"_id\":\"a\"}", *collection), "json1");

    // Switched on only after the first collection succeeded, so the count of one below shows both
    // that the first is kept and that the second left nothing.
    s.service->refuse = true;
    EXPECT_EQ(s.manager->createCollection("Other", "pw"), std::nullopt) << "what the service refuses isn't stored";
    EXPECT_EQ(s.manager->collectionConfigs().size(), 1u);
}

TEST(SetListSharing, TheDefaultCollectionsPasswordIsRandomAndGivenOnlyToTheOwner) {
    Sharing s;
    // This result is the one time the password is handed out, since the configuration keeps only
    // its hash and a second call returns nothing.
    const auto password = s.manager->registerDefaultCollection();
    ASSERT_TRUE(password);
    EXPECT_EQ(password->size(), 16);
    // The default collection is stored under the user's own id, not under a drawn one.
    const QVariantMap& config = s.manager->collectionConfigs().at("me");
    EXPECT_EQ(config.value("name").toString(), "Private");
    const std::string hash = config.value("recovery_password").toString().toStdString();
    EXPECT_TRUE(checkRecoveryPassword(password->toStdString(), hash));
    EXPECT_FALSE(checkRecoveryPassword("me", hash)) << "the owner's public id opens nothing";
    EXPECT_FALSE(config.values().contains(*password)) << "the password itself is stored nowhere";
    EXPECT_EQ(s.manager->registerDefaultCollection(), std::nullopt) << "made once";
}

TEST(SetListSharing, AConfigurationIsTakenOnlyFromTheOwnerOrAListedWriter) {
    Sharing s;
    // The first one only from the owner it names.
    s.service->report(configDocument("ann", {{"ann", "Ann"}}), "C1", "mallory");
    // Author "mallory" differs from the owner "ann" named in the document, so the collection stays
    // unknown.
    EXPECT_FALSE(s.manager->collectionConfigs().count("C1"));
    s.service->report(configDocument("ann", {{"ann", "Ann"}}), "C1", "ann");
    EXPECT_EQ(s.manager->getOwnerOfCollection("C1"), "ann");
    // Knowing a collection gives no right to write to it: "me" is not among its writers yet.
    EXPECT_FALSE(s.manager->allowedToWriteToCollection("C1"));

    // A stranger can't replace it nor make itself a writer; the owner can list "me".
    s.service->report(configDocument("mallory", {{"mallory", "M"}, {"me", "Me"}}), "C1", "mallory");
    // The author is checked against the configuration already held, not the one arriving, or
    // anybody could list themselves and get in.
    EXPECT_EQ(s.manager->getOwnerOfCollection("C1"), "ann");
    s.service->report(configDocument("ann", {{"ann", "Ann"}, {"me", "Me"}}), "C1", "ann");
    EXPECT_TRUE(s.manager->isAuthorizedWriter("me", "C1"));
    EXPECT_TRUE(s.manager->allowedToWriteToCollection("C1")) << "a writer who isn't the owner";

    // A listed writer may pass the configuration on; a document without a text id is no document.
    s.service->report(configDocument("ann", {{"ann", "Ann"}, {"me", "Me"}, {"bob", "Bob"}}), "C1", "me");
    EXPECT_TRUE(s.manager->isAuthorizedWriter("bob", "C1"));
    // Sent by the owner, who may replace the configuration, so the numeric id is the only reason
    // left for dropping it. Had it been taken, the owner would now be "x".
    QVariantMap noId = configDocument("x", {});
    noId["_id"] = 7;
    s.service->report(noId, "C1", "ann");
    EXPECT_EQ(s.manager->getOwnerOfCollection("C1"), "ann");
}

TEST(SetListSharing, ASharedSetListUpdatesItsGroupAddsANewOneAndLeavesAsALocalOne) {
    Sharing s;
    // The configuration has to come first, because the authors of set lists are checked against
    // its writers.
    s.service->report(configDocument("ann", {{"ann", "Ann"}, {"bob", "Bob"}}), "C1", "ann");
    // Also the index of the group that will be appended, as the existing ones run from 0 to before
    // - 1.
    const int before = s.config.metroGroupCount();

    s.service->report(setListDocument("gig", "Friday", 96.0), "C1", "mallory");
    EXPECT_EQ(s.config.metroGroupCount(), before) << "from no writer of the collection";

    s.service->report(setListDocument("gig", "Friday", 96.0), "C1", "bob");
    ASSERT_EQ(s.config.metroGroupCount(), before + 1);
    EXPECT_TRUE(s.changes.empty()) << "an appended group is added silently";
    // Held as a reference through the update and the deletion below, so it also shows that the
    // group stays the same object.
    MetronomePresetGroup& added = s.config.getMetroGroup(before);
    EXPECT_EQ(added.name, "Friday");
    EXPECT_EQ(added._id, "gig");
    EXPECT_EQ(added._collid, "C1");
    EXPECT_FALSE(added.loop_presets);
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.getPreset(0).name, "Intro");
    EXPECT_DOUBLE_EQ(added.getPreset(0).tempoMap.front().tempo, 96.0);

    // Called on the manager directly, in the way a service reports a change. The tempo of 1e9 is
    // far out of range on purpose.
    s.manager->documentUpdatedWithDocJson(setListDocument("gig", "Friday late", 1e9), "C1", "ann");
    EXPECT_EQ(s.config.metroGroupCount(), before + 1) << "the same id updates its group in place";
    EXPECT_EQ(added.name, "Friday late");
    EXPECT_NE(added.getPreset(0).tempoMap.front().tempo, 1e9) << "a shared value passes the file's checks";
    // An update may change what is playing, so it asks for a rebuild, unlike the silent addition
    // before.
    EXPECT_EQ(s.changes, std::vector<bool>{true});

    // A deletion carries only the document's id, which is all there is to find the group by.
    s.manager->documentDeletedWithDocJson({{"_id", "gig"}}, "C1", "ann");
    EXPECT_EQ(s.config.metroGroupCount(), before + 1);
    EXPECT_EQ(added.name, "Friday late");
    EXPECT_EQ(added.count(), 1) << "a shared set list that goes keeps its presets";
    // Without the three ids the group is an ordinary local one, no longer tied to the shared
    // document.
    EXPECT_TRUE(added._id.empty() && added._collid.empty() && added._ownerid.empty());
    // The second entry is false: the presets are unchanged, so what plays can go on without a
    // rebuild.
    EXPECT_EQ(s.changes, (std::vector<bool>{true, false}));
}

TEST(SetListSharing, RecoveryTakesOverTheCollectionWithEverythingElseKept) {
    Sharing s;
    QVariantMap config = configDocument("ann", {{"ann", "Ann"}, {"bob", "Bob"}});
    // A real hash takes the place of the "x", as recovery checks the password typed against it.
    config["recovery_password"] = QString::fromStdString(hashRecoveryPassword("lost key"));
    s.service->report(config, "C1", "ann");

    EXPECT_FALSE(s.manager->recoverCollection("C1", "wrong"));
    // The password is right this time, but there is no stored hash for "C2" to check it with.
    EXPECT_FALSE(s.manager->recoverCollection("C2", "lost key")) << "no configuration known";
    // Neither failed attempt may have changed the owner.
    EXPECT_EQ(s.manager->getOwnerOfCollection("C1"), "ann");

    ASSERT_TRUE(s.manager->recoverCollection("C1", "lost key"));
    const QVariantMap& now = s.manager->collectionConfigs().at("C1");
    EXPECT_EQ(now.value("ownerid").toString(), "me");
    EXPECT_EQ(now.value("ownername").toString(), "Me");
    EXPECT_EQ(now.value("name").toString(), "Band");
    // The hash stays as it was, so the same password still works after the takeover.
    EXPECT_EQ(now.value("recovery_password"), config.value("recovery_password"));
    // The new owner is added to the writers, and those already listed keep their rights.
    EXPECT_EQ(now.value("writers").toMap(), (QVariantMap{{"ann", "Ann"}, {"bob", "Bob"}, {"me", "Me"}}));
    // Compares whole maps, so a field changed only locally, or only in the shared copy, would
    // show.
    EXPECT_EQ(s.service->shared.back(), now) << "the service was given the same configuration";
    EXPECT_TRUE(s.manager->allowedToWriteToCollection("C1"));
}

TEST(SetListSharing, ASetListReadFromJsonIsTheOneItsFileWouldGive) {
    // A group with values away from the defaults, written as the exported file and mirrored into JSON as the
    // shared documents carry it: every attribute a member, every element an object in an array of its name.
    MetronomePresetGroup group;
    group.name = "Tour";
    group.do_countin = true;
    group.metro_count_level = -6.5f;
    MetroPreset preset(Meter::kFourFour, Subdivision::kBeats);
    preset.name = "Ballad";
    preset.tempoMap.front().tempo = 72.5;
    preset.overallBarLimit = 24;
    group.addPreset(preset);
    // A second preset makes the array longer than one, so the reader has to keep both and their
    // order.
    group.addPreset(MetroPreset(Meter::kOneFour, Subdivision::kBeats));
    // writeXml adds the group as a child of the node it is given, hence this outer node and the
    // children().front() below.
    XmlNode holder("holder");
    group.writeXml(holder);

    // Calls itself for the children, which a lambda held in an auto variable couldn't do by name;
    // the std::function is captured by reference for that.
    std::function<nlohmann::json(const XmlNode&)> mirror = [&](const XmlNode& node) {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [name, value] : node.attributes())
            object[name] = value;
        for (const XmlNode& child : node.children()) {
            // The one name that differs between the two forms: the file writes MetroPreset where
            // the shared documents have MetronomePreset.
            const std::string key = child.name() == "MetroPreset" ? "MetronomePreset" : child.name();
            // A missing key starts as null, and push_back turns it into an array, so even a single
            // child ends up in one.
            object[key].push_back(mirror(child));
        }
        return object;
    };
    MetronomePresetGroup read;
    MetronomePresetGroup::readJson(mirror(holder.children().front()), read);
    EXPECT_TRUE(read.sameStoredValues(group));

    // Begins with the two presets of the group, so a count of zero proves that reading clears what
    // was there before.
    MetronomePresetGroup kept = group;
    MetronomePresetGroup::readJson(nlohmann::json::array({1, 2}), kept);
    EXPECT_EQ(kept.count(), 0) << "what is no object gives an empty set list, as an empty file would";
}
