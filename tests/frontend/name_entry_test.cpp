// Player-name entry: the length rule in UTF-16 code units, names stored exactly as typed, and the
// generated name on a first cancel.
#include <regex>

#include "frontend/creator_playername.h"
#include "frontend/main_menu.h"
#include "frontend_fixture.h"
#include "platform/pref_keys.h"

namespace quorbit::testing {
namespace {

class NameEntryTest : public FrontendTest {
 protected:
  void SetUp() override { Load("MainMenu"); }
  rt::GameObject& Panel() { return Object("PanelNamePlayer"); }
  void Type(const std::string& text) { Object("NameInput").GetComponent<rt::InputField>()->text = text; }
  std::string NameLabel() { return MainMenu::Instance->namePlayerText->text; }
};

struct NameCase {
  const char* label;
  const char* typed;
  bool accepted;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class NameRuleTest : public NameEntryTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameRuleTest, AcceptsThreeToTwelveUtf16UnitsAndStoresTheTextExactly) {
  const NameCase& c = GetParam();
  ASSERT_TRUE(Panel().activeSelf());  // fresh device: the panel asks for a name
  const int clicksBefore = Clicks();
  Type(c.typed);
  Click("NameSubmit");
  if (c.accepted) {
    EXPECT_EQ(prefs().Get(pref::kNamePlayer), c.typed);
    EXPECT_TRUE(prefs().IsSet(pref::kFirstPlayername));
    EXPECT_EQ(NameLabel(), c.typed);
    EXPECT_FALSE(Panel().activeSelf());
    EXPECT_EQ(Clicks(), clicksBefore + 1);
  } else {
    // Silently refused: nothing stored, the panel stays, no sound.
    EXPECT_EQ(prefs().Get(pref::kNamePlayer), "");
    EXPECT_TRUE(prefs().IsClear(pref::kFirstPlayername));
    EXPECT_TRUE(Panel().activeSelf());
    EXPECT_EQ(Clicks(), clicksBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameRuleTest,
    ::testing::Values(
        NameCase{"TwoLetters", "ab", false}, NameCase{"ThreeLetters", "abc", true},
        NameCase{"Twelve", "abcdefghijkl", true}, NameCase{"Thirteen", "abcdefghijklm", false},
        NameCase{"ThreeSpaces", "   ", true}, NameCase{"Empty", "", false},
        // 12 accented letters are 24 bytes but 12 UTF-16 units.
        NameCase{"TwelveAccented", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", true},
        NameCase{"ThirteenAccented", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
                 false},
        // An emoji outside the basic plane is two UTF-16 units.
        NameCase{"OneEmoji", "\U0001F600", false}, NameCase{"TwoEmoji", "\U0001F600\U0001F600", true},
        NameCase{"SixEmoji", "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600", true},
        NameCase{"SevenEmoji", "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600", false},
        NameCase{"PaddedMixed", " Zo\u00eb \U0001F680 ", true}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST_F(NameEntryTest, FirstCancelGeneratesAPlayerNumberAndLaterCancelsKeepIt) {
  Click("NameCancel");
  const std::string name = prefs().Get(pref::kNamePlayer);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(name, m, std::regex("PLAYER#(0|[1-9][0-9]{0,4})"))) << name;
  EXPECT_LE(std::stoi(m[1]), 99999);
  EXPECT_EQ(NameLabel(), name);
  EXPECT_TRUE(prefs().IsSet(pref::kFirstPlayername));
  EXPECT_FALSE(Panel().activeSelf());

  // The menu reopens the panel; cancelling again only closes it.
  MainMenu::Instance->ShowPanelNamePlayer();
  EXPECT_TRUE(Panel().activeSelf());
  Step();
  EXPECT_TRUE(Panel().activeSelf());  // reopening leaves the panel open for a new name
  Click("NameCancel");
  EXPECT_EQ(prefs().Get(pref::kNamePlayer), name);
  EXPECT_FALSE(Panel().activeSelf());

  // The next menu start does not ask again and shows the name.
  Load("MainMenu");
  EXPECT_FALSE(Panel().activeSelf());
  EXPECT_EQ(NameLabel(), name);
}

TEST_F(NameEntryTest, GeneratedNumbersSpanTheRange) {
  int low = 100000, high = -1;
  for (int i = 0; i < 200; ++i) {
    prefs().Set(pref::kFirstPlayername, false);
    Find<CreatorPlayername>()->OnCancel();
    const int n = std::stoi(prefs().Get(pref::kNamePlayer).substr(7));
    low = std::min(low, n);
    high = std::max(high, n);
  }
  EXPECT_GE(low, 0);
  EXPECT_LE(high, 99999);
  EXPECT_GT(high - low, 50000);  // uniform over 0..99999, not a narrow band
}

TEST_F(NameEntryTest, ConfirmingReplacesAnExistingNameAndEnterSubmits) {
  Type("First");
  Click("NameSubmit");
  MainMenu::Instance->ShowPanelNamePlayer();
  Step();
  auto* field = Object("NameInput").GetComponent<rt::InputField>();
  field->text = "Second name";
  field->SubmitText();
  EXPECT_EQ(prefs().Get(pref::kNamePlayer), "Second name");
  EXPECT_EQ(NameLabel(), "Second name");
  EXPECT_FALSE(Panel().activeSelf());
}

}  // namespace
}  // namespace quorbit::testing
