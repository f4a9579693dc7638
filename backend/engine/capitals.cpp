/*
 * Sorts runs of capital letters in screenplay text into kinds (person, group, prop, vehicle,
 * sound, direction, place) and reads character cues and short heading lines. Fixed word lists,
 * plus personNounGender, are matched exactly against lower-cased words. classifySpan runs an
 * ordered chain of tests on a span and the text before it, and the first test that matches decides
 * the kind. secondaryHeading builds on that result to judge whole lines, and actionStart finds
 * where an action begins inside a span. cueSpeakers splits a cue naming several speakers, and
 * ageForm splits an age word off a cue name.
 */
#include "capitals.h"

#include <algorithm>
#include <initializer_list>

#include "text.h"

namespace quillary::engine {
namespace {

using Words = std::initializer_list<std::string_view>;

// Linear, case-sensitive exact match of w against the list, so callers lower-case words first; no
// list below holds a capital letter.
bool in(std::string_view w, Words list) { return std::find(list.begin(), list.end(), w) != list.end(); }

// Words that open a camera or editing direction, or a writer's note on the picture.
const Words kDirectionLead = {
    "pull",      "push",      "hold",         "stay",       "move",       "moving",      "look",      "looking",
    "pan",       "tilt",      "zoom",         "track",      "tracking",   "dolly",       "crane",     "boom",
    "whip",      "rack",      "close",        "closer",     "close-up",   "closeup",     "very",      "extreme",
    "further",   "farther",   "title",        "titles",     "super",      "superimpose", "caption",   "subtitle",
    "angle",     "angles",    "insert",       "wide",       "wider",      "tight",       "tighter",   "reverse",
    "back",      "cut",       "fade",         "dissolve",   "smash",      "match",       "intercut",  "montage",
    "series",    "flashback", "flash",        "end",        "opening",    "main",        "freeze",    "slow",
    "overhead",  "aerial",    "establishing", "split",      "camera",     "we",          "pov",       "p.o.v.",
    "p.o.v",     "resume",    "resuming",     "moments",    "later",      "years",       "months",    "weeks",
    "days",      "present",   "meanwhile",    "earlier",    "same",       "continuous",  "to",        "follow",
    "following", "travel",    "traveling",    "travelling", "glide",      "drift",       "rising",    "descending",
    "handheld",  "steadicam", "slo-mo",       "time",       "beat",       "silence",     "black",     "blackness",
    "white",     "ecu",       "cu",           "ms",         "ws",         "reveal",      "revealing", "crossfade",
    "iris",      "wipe",      "sequence",     "dream",      "fantasy",    "begin",       "start",     "credits",
    "крупно",    "наезд",     "отъезд",       "титр",       "затемнение", "панорама",    "деталь",    "общий",
    "средний",   "вставка",   "зтм",          "позже",      "наши"};
// Words that end a direction: "SNIPER SCOPE POV", "OPENING TITLES", "HIGH ANGLE".
const Words kDirectionTail = {"pov",      "p.o.v.",  "p.o.v",  "angle",   "angles",     "shot",     "shots", "insert",
                              "close-up", "closeup", "titles", "credits", "montage",    "sequence", "later", "again",
                              "over",     "on",      "ago",    "earlier", "continuous", "день",     "план"};
// Prepositions and place words that make a run a part of the current place.
const Words kPlaceLead = {"under",      "up",        "at",       "in",      "inside",    "outside", "near", "by",
                          "behind",     "beside",    "across",   "along",   "above",     "below",   "down", "through",
                          "into",       "onto",      "around",   "toward",  "towards",   "beneath", "atop", "upstairs",
                          "downstairs", "backstage", "offstage", "onstage", "elsewhere", "nearby",  "off",  "over",
                          "on",         "outdoors",  "indoors",  "within",  "amid",      "among"};
// Consulted only for one-word spans, and only after the prop test, so entries also in kProps
// ("table", "bed", "door", "window", "ring") come out as props instead.
const Words kPlaceNouns = {"backstage", "upstairs", "downstairs", "offstage", "onstage", "catwalk",   "bleachers",
                           "corridor",  "hallway",  "hall",       "kitchen",  "stairs",  "stairwell", "rooftop",
                           "roof",      "basement", "cellar",     "attic",    "lobby",   "porch",     "yard",
                           "garden",    "driveway", "doorway",    "aisle",    "altar",   "ring",      "stage",
                           "wings",     "deck",     "cockpit",    "cabin",    "corner",  "counter",   "bar",
                           "booth",     "table",    "bed",        "window",   "door",    "gate",      "shed"};
// Nouns and verb forms alike. A span made only of these is a Sound, and actionStart ignores a
// handful of them that name a thing rather than an act.
const Words kSoundWords = {
    "bang",     "bangs",   "boom",     "booms",     "crash",   "crashes",  "slam",     "slams",    "slammed",
    "thud",     "thuds",   "click",    "clicks",    "crack",   "cracks",   "snap",     "snaps",    "pop",
    "pops",     "whoosh",  "fwoosh",   "beep",      "beeps",   "buzz",     "buzzes",   "ring",     "rings",
    "ringing",  "knock",   "knocks",   "rumble",    "rumbles", "roar",     "roars",    "yip",      "yap",
    "woof",     "bark",    "barks",    "splash",    "thump",   "thumps",   "clang",    "clank",    "clatter",
    "ding",     "dong",    "tick",     "tock",      "zap",     "kaboom",   "bam",      "wham",     "pow",
    "honk",     "honks",   "screech",  "screeches", "siren",   "sirens",   "gunshot",  "gunshots", "explosion",
    "explodes", "shatter", "shatters", "smash",     "smashes", "whistle",  "whistles", "howl",     "howls",
    "scream",   "screams", "shriek",   "shrieks",   "wail",    "wails",    "cry",      "cries",    "yell",
    "yells",    "shout",   "shouts",   "gasp",      "gasps",   "sob",      "sobs",     "laugh",    "laughs",
    "hiss",     "hisses",  "squeal",   "squeals",   "crunch",  "crunches", "blast",    "blasts",   "fire",
    "fires",    "fired",   "shot",     "shots",     "thunder", "crackle",  "crackles", "sizzle",   "drip",
    "drips",    "splat",   "music",    "silence",   "static",  "feedback", "alarm",    "alarms",   "chime",
    "chimes",   "toll",    "tolls",    "взрыв",     "выстрел", "грохот",   "хлопок",   "стук",     "звонок",
    "крик",     "лай",     "визг",     "гром"};
// Verbs and particles written in capitals for an action: "YANKS OFF", "CRIES OUT".
const Words kActionParticles = {"out", "off", "away", "up", "down", "open", "shut", "apart", "over", "back"};
// These decide a Vehicle span either as the head word or as the word before it. verbLike also
// refuses them, so "cars" is never read as a verb.
const Words kVehicles = {
    "car",        "cars",      "truck",       "trucks",    "pickup",     "van",       "bus",       "train",
    "plane",      "jet",       "airplane",    "aeroplane", "helicopter", "chopper",   "boat",      "ship",
    "yacht",      "ferry",     "bike",        "bicycle",   "motorcycle", "motorbike", "scooter",   "taxi",
    "cab",        "ambulance", "jeep",        "sedan",     "limo",       "limousine", "wagon",     "tractor",
    "trailer",    "rv",        "convertible", "suv",       "cruiser",    "tank",      "submarine", "canoe",
    "kayak",      "raft",      "carriage",    "cart",      "sled",       "rocket",    "spaceship", "shuttle",
    "tram",       "subway",    "lorry",       "minivan",   "hearse",     "firetruck", "coupe",     "hatchback",
    "roadster",   "buggy",     "snowmobile",  "speedboat", "tugboat",    "barge",     "glider",    "машина",
    "автомобиль", "грузовик",  "автобус",     "поезд",     "самолёт",    "самолет",   "лодка",     "катер"};
// A head noun here makes a Prop unless it is a person noun. verbLike refuses these words too, so
// plurals such as "keys" or "tires" stay nouns.
const Words kProps = {
    "gun",         "guns",       "pistol",     "revolver",   "rifle",     "shotgun",    "knife",    "sword",
    "key",         "keys",       "phone",      "cellphone",  "letter",    "sign",       "signs",    "hand",
    "hands",       "eyes",       "eye",        "face",       "feet",      "foot",       "head",     "pinwheel",
    "box",         "bag",        "photo",      "photograph", "picture",   "bottle",     "glass",    "watch",
    "clock",       "lamp",       "book",       "note",       "card",      "wig",        "hat",      "money",
    "cash",        "briefcase",  "suitcase",   "ball",       "balloon",   "balloons",   "flag",     "banner",
    "poster",      "tv",         "television", "radio",      "computer",  "laptop",     "screen",   "monitor",
    "light",       "lights",     "smoke",      "blood",      "bomb",      "grenade",    "doorbell", "bell",
    "rope",        "chain",      "mask",       "badge",      "cigarette", "drink",      "cup",      "mug",
    "plate",       "weapon",     "weapons",    "bullet",     "bullets",   "magazine",   "scope",    "crosshairs",
    "cross-hairs", "statue",     "painting",   "mirror",     "coffin",    "casket",     "cake",     "flowers",
    "lilies",      "ring",       "necklace",   "envelope",   "file",      "folder",     "map",      "newspaper",
    "ticket",      "tickets",    "wallet",     "purse",      "umbrella",  "candle",     "candles",  "torch",
    "flashlight",  "ladder",     "shovel",     "axe",        "hammer",    "wrench",     "needle",   "syringe",
    "pills",       "drugs",      "cane",       "whip",       "guitar",    "piano",      "drum",     "drums",
    "trumpet",     "violin",     "toy",        "doll",       "teddy",     "chair",      "table",    "desk",
    "bed",         "door",       "window",     "wall",       "floor",     "curtain",    "sofa",     "couch",
    "fridge",      "stove",      "sink",       "bathtub",    "toilet",    "trunk",      "engine",   "tire",
    "tires",       "wheel",      "steering",   "dashboard",  "horn",      "headlights", "fence",    "mailbox",
    "stunt",       "stunts",     "logo",       "words",      "text",      "message",    "label",    "price",
    "menu",        "scoreboard", "billboard",  "marquee",    "trophy",    "medal",      "crown",    "shield",
    "arrow",       "bow",        "пистолет",   "ружьё",      "ружье",     "нож",        "ключ",     "телефон",
    "письмо",      "табличка",   "вывеска"};
// Words of a sign or a label rather than a name: "FOR SALE", "NO VACANCY", "EXIT".
const Words kSignLead = {"for",     "no",      "keep",     "exit",    "open",    "closed", "stop",
                         "danger",  "wanted",  "welcome",  "private", "vacancy", "sale",   "sold",
                         "caution", "warning", "entrance", "police",  "do"};
// A head word here makes a Group. cueSpeakers keeps a cue whole when its first half ends in one of
// these.
const Words kGroups = {
    "crowd",      "crowds",     "townfolk",     "townsfolk",  "townspeople", "people",    "audience",    "guests",
    "villagers",  "passengers", "onlookers",    "spectators", "mourners",    "reporters", "journalists", "soldiers",
    "troops",     "cops",       "police",       "kids",       "children",    "students",  "dancers",     "musicians",
    "band",       "choir",      "congregation", "family",     "families",    "team",      "gang",        "mob",
    "staff",      "workers",    "nurses",       "doctors",    "extras",      "others",    "men",         "women",
    "everyone",   "everybody",  "partygoers",   "tourists",   "shoppers",    "customers", "diners",      "fans",
    "protesters", "crew",       "army",         "couples",    "teenagers",   "girls",     "boys",        "guards",
    "officers",   "agents",     "thugs",        "henchmen",   "patrons",     "friends",   "neighbors",   "neighbours",
    "residents",  "farmers",    "prisoners",    "inmates",    "mourners",    "parents",   "relatives",   "orchestra",
    "толпа",      "люди",       "гости",        "дети",       "зрители",     "солдаты",   "все"};
// A quantifier opening a span turns a plural-looking head that is no person noun, such as "SEVERAL
// HORSES", into a Group.
const Words kQuantifiers = {"various", "several",   "many",     "some",     "two",    "three", "four",
                            "five",    "six",       "seven",    "eight",    "nine",   "ten",   "dozen",
                            "dozens",  "hundreds",  "few",      "other",    "all",    "both",  "more",
                            "most",    "countless", "numerous", "assorted", "twenty", "fifty"};
const Words kPossessives = {"his", "her", "their", "its", "my", "your", "our", "the", "a", "an", "this", "that"};
// When the word right before a span is one of these, a sound word or verb-like first word makes
// the span an action: she SCREAMS.
const Words kSubjects = {"he", "she", "it",  "they", "who", "which", "that",
                         "we", "i",   "you", "он",   "она", "оно",   "они"};
// Any of these anywhere in a span marks a Person ("YOUNG ANNA"); ageForm checks the same words
// through its own inline list.
const Words kAgeStages = {"young",     "younger",   "adult",    "old",      "older",       "elderly",
                          "teen",      "teenage",   "little",   "baby",     "middle-aged", "grown",
                          "молодой",   "молодая",   "юный",     "юная",     "старый",      "старая",
                          "маленький", "маленькая", "взрослый", "взрослая", "пожилой",     "пожилая"};
// With bare digits, these let cueSpeakers treat a second half that only counts ("THREE AND FOUR")
// as a number rather than a second speaker.
const Words kCounts = {"one",    "two",    "three", "four", "five", "six", "seven", "eight", "nine", "ten",
                       "eleven", "twelve", "#1",    "#2",   "#3",   "1",   "2",     "3",     "4",    "5"};

// True only for a non-empty run of ASCII digits: "12" passes, while "#2" and "" do not.
bool digitsOnly(std::string_view w) {
  return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "screams", "yanks", "rings": an English verb with a third-person "s" that is no plural noun we know.
bool verbLike(std::string_view w) {
  // Needs more than three bytes and a final 's'. Words ending in "ss" ("kiss") or "'s" are
  // refused, as is any known group, vehicle or prop, and any word that is a person noun with or
  // without its final s. So "smacks" passes, "guards" fails through "guard", and a Cyrillic word
  // never passes.
  return w.size() > 3 && w.back() == 's' && !text::endsWith(w, "ss") && !text::endsWith(w, "'s") && !in(w, kGroups) &&
         !in(w, kVehicles) && !in(w, kProps) && personNounGender(w) == 0 &&
         personNounGender(w.substr(0, w.size() - 1)) == 0;
}

}  // namespace

// Takes an already lower-cased word and tests exact membership in the sound list.
bool soundWord(std::string_view lowerWord) { return in(lowerWord, kSoundWords); }

// Unknown, and any value outside the listed cases, falls through to "unknown".
const char* spanKindName(SpanKind k) {
  switch (k) {
    case SpanKind::Person: return "person";
    case SpanKind::Group: return "group";
    case SpanKind::Prop: return "prop";
    case SpanKind::Vehicle: return "vehicle";
    case SpanKind::Sound: return "sound";
    case SpanKind::Direction: return "direction";
    case SpanKind::Place: return "place";
    case SpanKind::Unknown: break;
  }
  return "unknown";
}

// Returns 'm' or 'f' for a gendered person noun, '?' for a person noun without gender, and 0
// otherwise. Only 0 is false, so callers use the result as a yes/no person test. Matching is
// exact, so "guards" gives 0 and callers strip the s themselves.
char personNounGender(std::string_view w) {
  if (in(w, {"man",     "boy",     "father",     "dad",         "husband",     "son",     "brother",   "guy",
             "king",    "groom",   "bridegroom", "uncle",       "grandfather", "grandpa", "gentleman", "sir",
             "waiter",  "actor",   "boyfriend",  "widower",     "monk",        "nephew",  "grandson",  "stepfather",
             "postman", "mailman", "salesman",   "businessman", "policeman",   "fireman", "fisherman", "cameraman",
             "prince",  "lord",    "duke",       "priest",      "mr",          "mr.",     "мужчина",   "парень",
             "отец",    "муж",     "сын",        "брат",        "дядя",        "мальчик", "дед",       "дедушка",
             "старик",  "жених"}))
    return 'm';
  if (in(w, {"woman",      "girl",    "mother",     "mom",           "mum",         "wife",        "daughter",
             "sister",     "lady",    "queen",      "bride",         "aunt",        "grandmother", "grandma",
             "waitress",   "actress", "girlfriend", "widow",         "nun",         "niece",       "granddaughter",
             "stepmother", "hostess", "saleswoman", "businesswoman", "policewoman", "princess",    "duchess",
             "mrs",        "mrs.",    "ms",         "ms.",           "miss",        "madam",       "ma'am",
             "женщина",    "девушка", "мать",       "мама",          "жена",        "дочь",        "сестра",
             "тётя",       "тетя",    "девочка",    "бабушка",       "старуха",     "невеста"}))
    return 'f';
  // Titles such as "dr" sit in this list, so they pass the person test; the title checks in
  // classifySpan and cueSpeakers rely on that.
  if (in(w, {"minion",     "guard",      "cop",         "officer",      "doctor",     "dr",        "dr.",
             "nurse",      "kid",        "child",       "driver",       "soldier",    "detective", "agent",
             "patron",     "student",    "teacher",     "stranger",     "clerk",      "thug",      "henchman",
             "boss",       "pilot",      "librarian",   "conductor",    "barker",     "clown",     "artist",
             "performer",  "dancer",     "singer",      "musician",     "magician",   "acrobat",   "juggler",
             "bartender",  "bouncer",    "janitor",     "receptionist", "secretary",  "manager",   "lawyer",
             "judge",      "reporter",   "journalist",  "photographer", "cowboy",     "farmer",    "sheriff",
             "deputy",     "ranger",     "sergeant",    "captain",      "lieutenant", "colonel",   "general",
             "marine",     "sailor",     "firefighter", "paramedic",    "surgeon",    "dentist",   "mechanic",
             "chef",       "cook",       "baker",       "butcher",      "maid",       "butler",    "nanny",
             "babysitter", "servant",    "mayor",       "senator",      "president",  "governor",  "prisoner",
             "inmate",     "convict",    "robber",      "thief",        "burglar",    "gunman",    "assassin",
             "killer",     "sniper",     "hitman",      "bodyguard",    "customer",   "passenger", "tourist",
             "neighbor",   "neighbour",  "friend",      "fiance",       "fiancé",     "fiancee",   "bishop",
             "preacher",   "pastor",     "reverend",    "rabbi",        "imam",       "vicar",     "baby",
             "infant",     "toddler",    "teen",        "teenager",     "youth",      "twin",      "cousin",
             "host",       "usher",      "messenger",   "courier",      "person",     "figure",    "cashier",
             "vendor",     "coach",      "player",      "boxer",        "referee",    "scientist", "professor",
             "intern",     "assistant",  "partner",     "witness",      "victim",     "suspect",   "survivor",
             "orderly",    "parent",     "grandparent", "owner",        "landlord",   "tenant",    "worker",
             "attendant",  "bellhop",    "valet",       "chauffeur",    "hostage",    "medic",     "wrangler",
             "stagehand",  "ringmaster", "trapeze",     "врач",         "охранник",   "солдат",    "водитель",
             "почтальон",  "учитель",    "продавец",    "незнакомец"}))
    return '?';
  // Not a person noun.
  return 0;
}

// The tests run in a fixed order and the first that matches wins, so reordering them changes
// results: sounds, directions, actions after a subject or a name, then the head noun's place,
// vehicle, group and prop readings, and persons last. before is the text preceding the span, and
// only its last word or two are read.
SpanKind classifySpan(std::string_view span, std::string_view before) {
  // first and last are references into ws, so ws must stay alive and unchanged while they are
  // used.
  std::vector<std::string> ws = text::words(text::lower(span));
  // "P.O.V." and "DR." keep their dots for the lists
  std::string low = text::lower(text::flatten(span));
  // Taken before front() and back(), which would be undefined on an empty vector.
  if (ws.empty()) return SpanKind::Unknown;
  const std::string& first = ws.front();
  const std::string& last = ws.back();
  // Only the last 32 bytes of before are split, which reaches the word right before the span. For
  // example, "and then she " gives prevWord "she"; a shorter before is used whole.
  std::vector<std::string> prev = text::words(text::lower(before.substr(before.size() > 32 ? before.size() - 32 : 0)));
  const std::string prevWord = prev.empty() ? std::string() : prev.back();
  // For example, "BANG BANG" is a Sound before any other test runs.
  bool allSound = std::all_of(ws.begin(), ws.end(), [](const std::string& w) { return in(w, kSoundWords); });
  if (allSound) return SpanKind::Sound;
  // a direction: "PULL BACK", "HOLD ON", "VERY CLOSE", "TITLE OVER", "SNIPER SCOPE POV"
  bool directionWords = std::all_of(ws.begin(), ws.end(), [](const std::string& w) {
    return in(w, kDirectionLead) || in(w, kDirectionTail) || in(w, kPlaceLead);
  });
  // A last word such as "angle" is enough, so "HIGH ANGLE" is a Direction even though "high" is in
  // no list.
  if (directionWords || low.find("p.o.v") != std::string::npos || in(last, {"pov", "angle", "angles", "insert"}))
    return SpanKind::Direction;
  // "CLOSE ON HIS HANDS" is a Direction, but "VERY OLD MAN" is not, because "man" returns 'm'. The
  // excluded leads also open ordinary noun phrases such as "BACK DOOR", so those spans go on to
  // the later tests.
  if (in(first, kDirectionLead) && !in(first, {"back", "same", "time", "white", "black", "main", "start"}) &&
      personNounGender(last) == 0)
    return SpanKind::Direction;
  // what someone does or makes heard: "she SCREAMS OUT", "he RINGS THE DOORBELL"
  bool afterSubject = in(prevWord, kSubjects);
  // A sound word followed by a particle, article or preposition reads as an action: "SCREAMS OUT"
  // and "RINGS THE DOORBELL" give Sound.
  if (in(first, kSoundWords) && (ws.size() == 1 || afterSubject || in(ws[1], kActionParticles) ||
                                 in(ws[1], {"the", "a", "his", "her", "their", "at", "into", "through"})))
    return SpanKind::Sound;
  // For example, "YANKS OFF": a verb-like word followed by a particle.
  if (ws.size() >= 2 && verbLike(first) && in(ws[1], kActionParticles)) return SpanKind::Sound;
  // After a pronoun, any verb-like first word is an action: he GRABS.
  if (afterSubject && verbLike(first)) return SpanKind::Sound;
  // "Steel SMACKS him": a verb after a name
  {
    // The text after the last space of the trimmed before is taken as the word preceding the span.
    std::string_view b = text::trimView(before);
    size_t w0 = b.find_last_of(' ');
    std::string_view lastWord = w0 == std::string_view::npos ? b : b.substr(w0 + 1);
    // Requires an ASCII capital followed by an ASCII small letter, so "Steel" counts while "STEEL"
    // or a Cyrillic name does not.
    bool capitalised =
        lastWord.size() > 1 && lastWord[0] >= 'A' && lastWord[0] <= 'Z' && lastWord[1] >= 'a' && lastWord[1] <= 'z';
    // not "Uncle JAMES", "Mrs. JONES": a title before a surname in capitals
    std::string title = text::lower(lastWord);
    // One trailing dot is dropped so that "Mrs." meets the title list as "mrs".
    if (!title.empty() && title.back() == '.') title.pop_back();
    // "Steel SMACKS" gives Sound. "Uncle JAMES" does not, even though "james" passes verbLike,
    // because "uncle" returns 'm'.
    if (ws.size() == 1 && capitalised && verbLike(first) && !personNounGender(title) &&
        !in(title, {"mr", "mrs", "ms", "dr", "st", "saint", "sir", "lord", "lady"}))
      return SpanKind::Sound;
  }
  // the head noun decides what a noun phrase names
  std::string head = last;
  // A possessive "'s" is stripped, so "THOMAS'S" has head "thomas". personHead is then reused by
  // every test below.
  if (text::endsWith(head, "'s")) head.resize(head.size() - 2);
  char personHead = personNounGender(head);
  // "UNDER THE TABLE", "AT THE CAR": where in the place, whatever stands there
  if (in(first, kPlaceLead) && ws.size() >= 2 && !personHead) return SpanKind::Place;
  // "POLICE CAR" matches by its head and "CAR DOOR" by the word before it. "TAXI DRIVER" matches
  // neither, since "driver" is a person noun, and it ends as Person.
  if (in(head, kVehicles) || (ws.size() >= 2 && in(ws[ws.size() - 2], kVehicles) && !personHead))
    return SpanKind::Vehicle;
  if (in(head, kGroups)) return SpanKind::Group;
  if (in(head, kProps) && !personHead) return SpanKind::Prop;
  // For example, "SEVERAL HORSES": a quantifier plus a plural-looking head that is no person noun.
  if (in(first, kQuantifiers) && ws.size() >= 2 && !personHead && head.size() > 3 && head.back() == 's')
    return SpanKind::Group;
  // a plural person noun with a count: "SIX PASSENGERS", "TWO GUARDS"
  if (head.size() > 3 && head.back() == 's' && personNounGender(head.substr(0, head.size() - 1)) &&
      (ws.size() == 1 || in(first, kQuantifiers) || in(first, {"the"})))
    return SpanKind::Group;
  if (in(head, kProps) && !personHead) return SpanKind::Prop;
  // Short sign wording without a person head, such as "FOR SALE", "NO VACANCY" or "EXIT", is a
  // Prop.
  if (in(first, kSignLead) && !personHead && ws.size() <= 3) return SpanKind::Prop;
  // A lone place noun such as "KITCHEN" is a Place.
  if (ws.size() == 1 && in(first, kPlaceNouns)) return SpanKind::Place;
  if (personHead) return SpanKind::Person;
  // "his CAR" went above; "his WALLET AND KEYS" or any noun a possessive owns is a thing
  if (in(prevWord, {"his", "her", "their", "its", "my", "your", "our"}) && !personHead) return SpanKind::Prop;
  // The same holds when the possessive opens the span itself: "HIS WALLET".
  if (in(first, {"his", "her", "their", "its", "my", "your", "our"})) return SpanKind::Prop;
  // Catches sound-led spans that no earlier test took. For example, "GUNSHOT ECHOES" fails the
  // action tests because "echoes" is no particle, and is still a Sound here.
  if (in(first, kSoundWords)) return SpanKind::Sound;
  // An age word or a title anywhere marks a person: "YOUNG ANNA", "DR JONES".
  for (const auto& w : ws)
    if (in(w, kAgeStages) || in(w, {"mr.", "mrs.", "ms.", "dr.", "mr", "mrs", "ms", "dr"})) return SpanKind::Person;
  // A bare name such as "ANNA" matches nothing above and stays Unknown.
  return SpanKind::Unknown;
}

// Returns the index of the word where an action starts among the span's lower-cased words (a word
// index, not a byte offset), or npos when there is none. The search starts at the second word, so
// a found action always leaves at least one word before it.
size_t actionStart(std::string_view span) {
  std::vector<std::string> ws = text::words(text::lower(span));
  // "music", "silence", "static", "fire", "shot" and "shots" are skipped, because they name a
  // thing rather than an act; "JOHN SCREAMS" gives 1.
  for (size_t k = 1; k < ws.size(); ++k)
    if ((in(ws[k], kSoundWords) && !in(ws[k], {"music", "silence", "static", "fire", "shot", "shots"})) ||
        (k + 1 < ws.size() && verbLike(ws[k]) && in(ws[k + 1], kActionParticles)))
      return k;
  return std::string::npos;
}

// Judges whether a whole line in capitals is a shot or sub-place heading inside the current scene.
bool secondaryHeading(std::string_view line) {
  std::string t = text::flatten(line);
  while (!t.empty() && (t.back() == ':' || t.back() == '.' || t.back() == '-')) t.pop_back();
  // A line with any small letter, or with no letter at all, is not a heading.
  if (t.empty() || text::hasLower(t) || !text::hasLetter(t)) return false;
  std::vector<std::string> ws = text::words(text::lower(t));
  // More than eight words reads as action text rather than a heading.
  if (ws.empty() || ws.size() > 8) return false;
  // Any Direction or Place reading of the line is enough.
  SpanKind k = classifySpan(t);
  if (k == SpanKind::Direction || k == SpanKind::Place) return true;
  // "THOMAS'S POV", "ON THE PINWHEEL", "BACK TO SCENE", "CLOSE ON HIS HANDS"
  for (const auto& w : ws)
    if (in(w, {"pov", "angle", "insert", "close", "closer", "wide", "reverse", "scene", "moments", "later", "ago"}))
      return true;
  // A last resort for lines that classifySpan leaves Unknown, such as "WITH ANNA", whose "with" is
  // in none of its lists.
  return in(ws.front(), {"on", "at", "back", "with", "inside", "outside", "under", "behind", "near", "across"});
}

// True when any word names an opening sequence, compared in lower case: "MONTAGE - SUMMER",
// "Flashback".
bool sequenceHeading(std::string_view line) {
  std::vector<std::string> ws = text::words(text::lower(line));
  // "END FLASHBACK", "BACK TO PRESENT" close a sequence inside the scene that holds it
  if (!ws.empty() && in(ws.front(), {"end", "back", "resume", "resuming"})) return false;
  for (const auto& w : ws)
    if (in(w, {"titles", "credits", "montage", "sequence", "series", "flashback", "dream", "fantasy", "intercut",
               "prologue", "epilogue"}))
      return true;
  return false;
}

// Splits a cue that names several speakers into separate names, but keeps a cue whole when it
// names a titled couple, a counted role or a group.
std::vector<std::string> cueSpeakers(std::string_view cueName) {
  // most cues name one speaker: nothing to split
  if (cueName.find('&') == std::string_view::npos && cueName.find(" AND ") == std::string_view::npos &&
      cueName.find(" and ") == std::string_view::npos && cueName.find(" И ") == std::string_view::npos &&
      cueName.find(" и ") == std::string_view::npos && cueName.find("  ") == std::string_view::npos &&
      cueName.find_first_of("\t\n") == std::string_view::npos)
    return {std::string(text::trimView(cueName))};
  // Positions found in the upper-case copy are used as offsets into name, so upper must keep every
  // byte in place. The upper-case search also finds "and" and "и".
  std::string name = text::flatten(cueName);
  std::string up = text::upper(name);
  // Separators are tried in this order, and only the first hit of the first one found splits the
  // cue.
  for (std::string_view sep : {" AND ", " & ", " И "}) {
    size_t p = up.find(sep);
    if (p == std::string::npos) continue;
    std::string a = text::trim(std::string_view(name).substr(0, p));
    std::string b = text::trim(std::string_view(name).substr(p + sep.size()));
    std::vector<std::string> aw = text::words(text::lower(a)), bw = text::words(text::lower(b));
    // A break leaves the loop and returns the whole flattened cue without trying the next
    // separator. For example, "MR AND MRS SMITH" stays one cue, because aw is ["mr"], a person
    // noun on the title list.
    if (aw.empty() || bw.empty() || (aw.size() == 1 && personNounGender(aw[0]) && in(aw[0], {"mr", "mrs", "ms", "dr"})))
      break;
    // "PATRONS THREE AND FOUR": the second half only counts the first
    if (std::all_of(bw.begin(), bw.end(), [](const std::string& w) { return in(w, kCounts) || digitsOnly(w); })) break;
    // For example, "TWO GUARDS AND A NURSE" stays whole through kGroups, and "THREE DRIVERS AND
    // ANNA" through the person noun "driver".
    if (in(aw.back(), kGroups) || (aw.back().size() > 3 && aw.back().back() == 's' &&
                                   personNounGender(std::string_view(aw.back()).substr(0, aw.back().size() - 1))))
      break;
    // "ANNA, BORIS AND CLARA"
    std::vector<std::string> out;
    // Only the first half is split on commas, and empty pieces are dropped, so "ANNA, , BORIS"
    // yields two names.
    for (size_t from = 0;;) {
      size_t comma = a.find(',', from);
      std::string part =
          text::trim(std::string_view(a).substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      if (!part.empty()) out.push_back(part);
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    // The second half goes through all the rules again, so "ANNA AND BORIS & CLARA" yields three
    // names.
    for (auto& more : cueSpeakers(b)) out.push_back(std::move(more));
    return out;
  }
  // Reached when no separator was found or a rule above kept the cue whole; the flattened name
  // becomes the only entry.
  return {name};
}

// Splits a cue such as "YOUNG ANNA" into {"ANNA", "young"}: the base keeps its capitals and the
// stage is lower-cased. A default AgeForm means the name has no age form.
AgeForm ageForm(std::string_view upperName) {
  std::string n = text::flatten(upperName);
  size_t sp = n.find(' ');
  // A one-word name such as "ANNA" has no stage.
  if (sp == std::string::npos) return {};
  std::string first = text::lower(std::string_view(n).substr(0, sp));
  // These are the same stages as kAgeStages; any other first word gives no age form.
  if (!in(first, {"young",  "younger", "adult",       "old",       "older",    "elderly",  "teen",    "teenage",
                  "little", "baby",    "middle-aged", "grown",     "молодой",  "молодая",  "юный",    "юная",
                  "старый", "старая",  "маленький",   "маленькая", "взрослый", "взрослая", "пожилой", "пожилая"}))
    return {};
  // The base is everything after the first space, trimmed, so "OLD ANNA MARIE" gives base "ANNA
  // MARIE".
  std::string base = text::trim(std::string_view(n).substr(sp + 1));
  // "OLD MAN", "YOUNG WOMAN" describe a stranger, not someone at another age
  std::vector<std::string> bw = text::words(text::lower(base));
  // Only a lone person noun is rejected, so "OLD MAN" returns the default while "OLD MAN SMITH"
  // keeps base "MAN SMITH".
  if (bw.empty() || (bw.size() == 1 && personNounGender(bw[0]))) return {};
  return {base, first};
}

}  // namespace quillary::engine
