// What a run of capitals names: people apart from directions, sounds, props,
// vehicles, crowds and parts of the place; joined cues; other ages of a person.
#include <gtest/gtest.h>

#include "capitals.h"

using namespace quillary::engine;

// Each row pairs a capital run with the text just before it on its line, because the expected kind
// can depend on that lead-in: "JONES" after "Mrs. " stays Unknown rather than a Sound, and
// "REVOLVER" after "he draws a " is a Prop.
TEST(Capitals, SpansByKind) {
  struct Case {
    const char* span;
    const char* before;
    SpanKind kind;
  };
  const Case cases[] = {
      // camera and editing directions
      {"PULL BACK", "", SpanKind::Direction},
      {"HOLD ON", "", SpanKind::Direction},
      {"STAY BEHIND", "", SpanKind::Direction},
      {"VERY CLOSE", "", SpanKind::Direction},
      {"FURTHER ALONG", "", SpanKind::Direction},
      {"TITLE OVER", "", SpanKind::Direction},
      {"MOVE THROUGH", "", SpanKind::Direction},
      {"LOOK DOWN", "", SpanKind::Direction},
      {"TO", "", SpanKind::Direction},
      {"SNIPER SCOPE POV", "", SpanKind::Direction},
      {"YEARS LATER", "", SpanKind::Direction},
      // sounds and actions
      {"BANG", "", SpanKind::Sound},
      {"SCREAMS OUT", "", SpanKind::Sound},
      {"CRIES OUT", "Ruth ", SpanKind::Sound},
      {"RINGS THE DOORBELL", "He ", SpanKind::Sound},
      {"YANKS OFF", "", SpanKind::Sound},
      {"SMACKS", "Steel ", SpanKind::Sound},
      {"JONES", "Mrs. ", SpanKind::Unknown},  // a surname, not a verb
      // props, signs and vehicles
      {"TWO OVERSIZED HANDS", "", SpanKind::Prop},
      {"SPINNING PINWHEEL", "A ", SpanKind::Prop},
      {"FOR SALE", "A ", SpanKind::Prop},
      {"REVOLVER", "he draws a ", SpanKind::Prop},
      {"HIS CAR", "climbs out of ", SpanKind::Vehicle},
      {"PICKUP TRUCK", "A rusted ", SpanKind::Vehicle},
      {"PORSCHE", "", SpanKind::Unknown},  // a make the words do not know: the cast asks for more
      // crowds
      {"THE CROWD", "", SpanKind::Group},
      {"VARIOUS TOWNFOLK", "", SpanKind::Group},
      {"SIX PASSENGERS", "", SpanKind::Group},
      // parts of the place
      {"UNDER THE TABLE", "", SpanKind::Place},
      {"UP ON THE CATWALK", "", SpanKind::Place},
      {"BACKSTAGE", "", SpanKind::Direction},
      // people
      {"HANDSOME MAN", "An EXTREMELY ", SpanKind::Person},
      {"TRAPEZE ARTIST", "A ", SpanKind::Person},
      {"DR. OKAFOR", "", SpanKind::Person},
      {"YOUNG THOMAS", "", SpanKind::Person},
      {"HIS FATHER", "", SpanKind::Person},
      {"THOMAS HALVERSON", "", SpanKind::Unknown},
  };
  // Both sides go through spanKindName, so a mismatch prints two readable kind names, and the span
  // is streamed after them to show which row failed.
  for (const auto& c : cases)
    EXPECT_EQ(spanKindName(classifySpan(c.span, c.before)), std::string(spanKindName(c.kind))) << c.span;
}

// The result is the index of the first word where an action begins inside the run. "CLOWN YANKS
// OFF" gives 1, so the word at index 0 can still be a person. A run with no action word, such as a
// full name or "PATRONS THREE AND FOUR", gives npos.
TEST(Capitals, ActionStartsInsideARun) {
  EXPECT_EQ(actionStart("CLOWN YANKS OFF"), 1u);
  EXPECT_EQ(actionStart("STEEL SCREAMS"), 1u);
  EXPECT_EQ(actionStart("BRICK BRADDOCK"), std::string::npos);
  EXPECT_EQ(actionStart("PATRONS THREE AND FOUR"), std::string::npos);
}

// The accepted headings cover angles, spots inside the set, returns, time jumps, POVs and
// flashback ends. The rejected ones cover a possessive place, "THE END", mixed-case prose and a
// place that reads as a location of its own.
TEST(Capitals, SecondaryHeadings) {
  for (const char* yes :
       {"ANGLE ON THOMAS", "UNDER THE BLEACHERS", "UP ON THE CATWALK", "AT THE TOOL SHED", "BACKSTAGE", "BACK TO SCENE",
        "YEARS LATER", "THOMAS'S POV", "SNIPER SCOPE POV", "CLOSE ON HIS HANDS", "END FLASHBACK"})
    EXPECT_TRUE(secondaryHeading(yes)) << yes;
  for (const char* no : {"BRICK'S POOL", "THE END", "Under the table he waits.", "HALVERSON FARMHOUSE"})
    EXPECT_FALSE(secondaryHeading(no)) << no;
  // sequenceHeading is narrower than secondaryHeading: a POV line or "END FLASHBACK" passes the
  // second check but not this one.
  EXPECT_TRUE(sequenceHeading("OPENING TITLES"));
  EXPECT_FALSE(sequenceHeading("SNIPER SCOPE POV"));
  EXPECT_FALSE(sequenceHeading("END FLASHBACK"));
}

// cueSpeakers splits a cue on "AND", "&" and commas. It keeps "PATRONS THREE AND FOUR" and "MR.
// AND MRS. SMITH" whole, as a single speaker.
TEST(Capitals, JoinedCuesAndOtherAges) {
  struct Case {
    const char* cue;
    std::vector<std::string> speakers;
  };
  const Case cases[] = {
      {"ADULT THOMAS AND ELAINE", {"ADULT THOMAS", "ELAINE"}}, {"BRICK & STEEL", {"BRICK", "STEEL"}},
      {"ANNA, BORIS AND CLARA", {"ANNA", "BORIS", "CLARA"}},   {"PATRONS THREE AND FOUR", {"PATRONS THREE AND FOUR"}},
      {"MR. AND MRS. SMITH", {"MR. AND MRS. SMITH"}},
  };
  for (const auto& c : cases) EXPECT_EQ(cueSpeakers(c.cue), c.speakers) << c.cue;
  // ageForm gives the name without the age word as base and that word in lower case as stage. base
  // stays empty when the rest is a plain noun like "MAN", or when there is no age word at all.
  EXPECT_EQ(ageForm("YOUNG THOMAS").base, "THOMAS");
  EXPECT_EQ(ageForm("ADULT THOMAS").stage, "adult");
  EXPECT_EQ(ageForm("OLD MAN").base, "");  // a stranger described, not someone at another age
  EXPECT_EQ(ageForm("THOMAS").base, "");
}
