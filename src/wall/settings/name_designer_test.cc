// Designing a caller's signature and this BBS's name: the screen, the clash
// rules and what reaches Users.Dat, Sig.Dat and the outgoing queue.
#include "wall/settings/name_designer.h"

#include <gtest/gtest.h>

#include "doorkit/day_time.h"
#include "store/file_names.h"
#include "wall/settings/name_key.h"
#include "wall/testing/entered_wall.h"

namespace murivane::wall {
namespace {

using doorkit::testing::CallerOptions;
using doorkit::testing::CallKind;
namespace names = store::names;

const store::StoredDate kCallDay{2024, 5, 1};
constexpr char kClear = '\x19';  // Ctrl-Y empties the line

TEST(NameKeyTest, KeepsLettersAndDigitsUpperCased) {
  const std::pair<std::string, std::string> cases[] = {
      {"J.R. Smith", "JRSMITH"},
      {"jr smith", "JRSMITH"},
      {"-JR-Smith-", "JRSMITH"},
      {"Room 101", "ROOM101"},
      {"\xAE\xAF  !", ""},
      {"\x8E\x62z", "BZ"},  // CP437 letters go
      {"", ""},
  };
  for (const auto& [text, key] : cases) EXPECT_EQ(NameKey(text), key) << text;
}

class NameTest : public testing::EnteredWallFixture {
 protected:
  // Users: 1 the sysop, 2 "Me" (the caller unless `name` says otherwise),
  // 3 "jr smith", 4 with the signature "-JR-Smith-".
  void Enter(const std::string& name = "Me", CallerOptions options = {}) {
    MakeWall();
    EnteredWallFixture::Enter(name, options);
  }
  void MakeWall() {
    store::UserRecord me = User("Me", kCallDay);
    me.signature = "Old";
    me.signatureColours = "\x0C\x0D";
    store::UserRecord other = User("Zoe", kCallDay);
    other.signature = "-JR-Smith-";
    store::SystemSettings settings = store::NewSettings(kCallDay);
    settings.ownSignature.address = {1, 234, 56};
    settings.ownSignature.bbsName = "Old Name";
    settings.ownSignature.bbsNameColours = "\x0B";
    WriteWall({User("Sysop", kCallDay, store::kSysop), me,
               User("jr smith", kCallDay), other},
              {}, settings);
  }

  store::UserRecord& Me() { return *wall->UserAt(2); }
  NameDesigner Designer() { return NameDesigner(caller->door(), *wall); }
};

TEST_F(NameTest, ScreenShowsTheHelpAndTheCurrentName) {
  Enter();
  std::vector<std::string> rows;
  caller->waiter().Schedule(doorkit::Millis(caller->clock().Now()) + 500, [&] {
    for (int r = 1; r <= 6; ++r) rows.push_back(caller->Row(r));
  });
  caller->TypeSlowly("\x1Bn\x1By");  // ESC, go on; ESC, throw away
  Designer().CustomizeSignature(Me());
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0],
            "Customize your name at the prompt, with up to 30 characters.  "
            "Use standard");
  EXPECT_EQ(rows[2],
            "Press ~ to change the Text Color,  press | to change the "
            "Background Color,");
  EXPECT_EQ(rows[3],
            "press \\ to add «Special Characters» & press Ctrl-Y to Clear "
            "current signature.");
  EXPECT_EQ(rows[5], ">» Old");
  EXPECT_EQ(Me().signature, "Old");
  EXPECT_EQ(caller->Received().find("Make this your"), std::string::npos);
}

TEST_F(NameTest, SignatureClashRules) {
  struct Case {
    std::string typed;
    bool clashes;
  } cases[] = {
      {"J.R. Smith", true},  // another user's name field
      {"jr-smith!", true},   // another user's signature, by its key
      {"m.e.", false},       // the edited user's own name field
      {"Fresh", false},
  };
  for (const Case& c : cases) {
    Enter();
    // A clash starts again with the stored name; ESC then throws it away.
    caller->TypeSlowly(std::string(1, kClear) + c.typed + "\r" +
                       (c.clashes ? "" : "y") + "\x1By");
    Designer().CustomizeSignature(Me());
    const bool refused = caller->Received().find(
                             "That alias is in use.  Please choose "
                             "another.") != std::string::npos;
    EXPECT_EQ(refused, c.clashes) << c.typed;
    EXPECT_EQ(Me().signature, c.clashes ? "Old" : c.typed) << c.typed;
  }
}

// The user editor designs a copy of the user's record: his own name and
// old signature are still his, another user's are not.
TEST_F(NameTest, ACopyOfTheRecordClashesLikeTheRecord) {
  struct Case {
    std::string typed;
    bool clashes;
  } cases[] = {
      {"m.e.", false},  // his own name field, in other case
      {"OLD", false},   // his old signature, in new colours
      {"Fresh", false}, {"J.R. Smith", true}, {"Sysop", true},
  };
  for (const Case& c : cases) {
    Enter("Sysop");
    store::UserRecord copy = Me();
    caller->TypeSlowly(std::string(1, kClear) + c.typed + "\r" +
                       (c.clashes ? "" : "y") + "\x1By");
    Designer().CustomizeSignature(copy);
    const bool refused =
        caller->Received().find("That alias is in use.") != std::string::npos;
    EXPECT_EQ(refused, c.clashes) << c.typed;
    EXPECT_EQ(copy.signature, c.clashes ? "Old" : c.typed) << c.typed;
  }
}

TEST_F(NameTest, EmptyKeysClashWithEachOther) {
  Enter();
  // Ctrl-Y and Ctrl-Z: an empty signature; nobody else has one.
  caller->TypeSlowly(std::string(1, kClear) + "\x1Ay");
  Designer().CustomizeSignature(Me());
  EXPECT_EQ(Me().signature, "");
  // Now the sysop's "**" clashes with Me's empty one.
  caller->TypeSlowly(std::string(1, kClear) + "**\r\x1By");
  Designer().CustomizeSignature(*wall->UserAt(1));
  EXPECT_NE(caller->Received().find("That alias is in use."),
            std::string::npos);
  EXPECT_EQ(wall->UserAt(1)->signature, "Sysop");
}

TEST_F(NameTest, LongNamesStopAt28AndNoKeepsTheOldName) {
  Enter();
  caller->TypeSlowly(std::string(1, kClear) + std::string(35, 'x') + "\ry");
  Designer().CustomizeSignature(Me());
  EXPECT_EQ(Me().signature, std::string(28, 'x'));
  EXPECT_EQ(Me().signatureColours.size(), 28u);

  caller->TypeSlowly(std::string(1, kClear) + "Other\rn");
  Designer().CustomizeSignature(Me());
  EXPECT_EQ(Me().signature, std::string(28, 'x'));
}

TEST_F(NameTest, PlainTextCallerStartsFromAnEmptyLine) {
  Enter("Me", {.kind = CallKind::kAscii});
  caller->TypeSlowly("Bob\ry");
  Designer().CustomizeSignature(Me());
  EXPECT_EQ(Me().signature, "Bob");
}

class BbsNameTest : public NameTest {
 protected:
  void SetUp() override {
    store::BbsSignature other;
    other.address = {1, 2, 3};
    other.bbsName = "Other Place";
    other.bbsNameColours = "\x0A";
    Write<store::BbsSignature>(names::kSig, {other});
  }
  void Design(const std::string& keys) {
    caller->TypeSlowly(std::string(1, kClear) + keys);
    Designer().CustomizeBbsName();
  }
  std::vector<store::BbsSignature> Sigs() {
    return Read<store::BbsSignature>(names::kSig);
  }
};

TEST_F(BbsNameTest, AnotherBbsNameClashesOurOwnDoesNot) {
  Enter("Sysop");
  Design("other place!\r\x1By");
  EXPECT_NE(caller->Received().find(
                "That BBS Name is in use.  Please choose another."),
            std::string::npos);
  EXPECT_EQ(wall->settings.ownSignature.bbsName, "Old Name");
  EXPECT_FALSE(dir.Exists(names::kOutSig));

  // A record with our own address is our old name, not a clash.
  Design("Mine\ry");
  Design("OLD NAME\ry");
  EXPECT_EQ(wall->settings.ownSignature.bbsName, "OLD NAME");
}

TEST_F(BbsNameTest, SavedNameGoesIntoSigDatOnceAndIsQueuedEachTime) {
  Enter("Sysop");
  Design("Our Place\ry");
  const store::BbsSignature own = wall->settings.ownSignature;
  EXPECT_EQ(own.bbsName, "Our Place");
  EXPECT_EQ(own.date, kCallDay);
  EXPECT_NE(
      caller->Received().find("Make this your BBS's new signature(Y/n)? "),
      std::string::npos);
  ASSERT_EQ(Sigs().size(), 2u);
  EXPECT_EQ(Sigs()[1], own);

  // Meanwhile another node learns of a third BBS.
  std::vector<store::BbsSignature> file = Sigs();
  store::BbsSignature third;
  third.address = {2, 5, 7};
  third.bbsName = "Third";
  file.push_back(third);
  Write<store::BbsSignature>(names::kSig, file);

  Design("Our New Place\ry");
  std::vector<store::BbsSignature> now = Sigs();
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(now[1].bbsName, "Our New Place");
  EXPECT_EQ(now[2].bbsName, "Third");
  EXPECT_EQ(wall->signatures, now);
  std::vector<store::BbsSignature> queued =
      Read<store::BbsSignature>(names::kOutSig);
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].bbsName, "Our Place");
  EXPECT_EQ(queued[1].bbsName, "Our New Place");
}

}  // namespace
}  // namespace murivane::wall
