// The production breakdown's storing against a real SQLite store: the
// engine's elements are replaced by a new breakdown, the user's edits are not.
#include <gtest/gtest.h>

#include <filesystem>

#include "production.h"
#include "schema.h"
#include "store.h"
#include "util.h"

namespace qb {
// Fills the Extensions whose migrations SetUp appends after the core migration names, so the test
// database has every table the production code writes to.
void register_extensions(Extensions& ext);
}

namespace {

namespace eng = quillary::engine;

// Each test gets a fresh SQLite database in its own temporary folder, holding two users who each
// own one project, script and scene. The second owner's pair lets tests check that storing for one
// project never touches another owner's scene.
class ProductionStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh uuid in the folder name keeps concurrent or leftover runs from sharing a database
    // file.
    dir_ = std::filesystem::temp_directory_path() / ("qf-production-" + qb::new_uuid());
    std::filesystem::create_directories(dir_);
    qb::Extensions ext;
    qb::register_extensions(ext);
    auto steps = qb::core_migration_names();
    steps.insert(steps.end(), ext.migrations.begin(), ext.migrations.end());
    store_ = qb::open_sqlite_store((dir_ / "db").string(), qb::rendered_migrations(steps, qb::Dialect::Sqlite));
    // Loops over pointers to the two ids, so comparing the pointer with &user_ picks that user's
    // project and scene.
    for (const auto* who : {&user_, &other_}) {
      std::string project = who == &user_ ? project_ : otherProject_;
      std::string scene = who == &user_ ? scene_ : otherScene_;
      std::string script = qb::new_uuid(), now = qb::now_iso();
      // Rows go in parent first (user, project, script, scene), because each row refers to the ids
      // inserted before it; one write per user.
      store_->write([&](qb::Tx& tx) {
        tx.exec("INSERT INTO auth_users (id, email, password_hash, created_at, updated_at) VALUES (?, ?, 'x', ?, ?)",
                {*who, *who + "@example.test", now, now});
        tx.exec("INSERT INTO projects (id, user_id, title, created_at, updated_at) VALUES (?, ?, 'P', ?, ?)",
                {project, *who, now, now});
        tx.exec(
            "INSERT INTO scripts (id, user_id, project_id, version_number, content, created_at, updated_at) "
            "VALUES (?, ?, ?, 1, '', ?, ?)",
            {script, *who, project, now, now});
        tx.exec(
            "INSERT INTO scenes (id, user_id, project_id, script_id, scene_number, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, 1, ?, ?)",
            {scene, *who, project, script, now, now});
      });
    }
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Wraps the found elements in a sheet with fixed INT, NIGHT and 3 eighths, and stores it for one
  // scene as the fixture's user. The count it returns is compared with 1 when the scene was
  // written and with 0 when it was refused.
  std::size_t store(const std::string& project, const std::string& scene, std::vector<eng::BreakdownElement> found) {
    eng::BreakdownSheet sheet;
    sheet.int_ext = "INT";
    sheet.day_night = "NIGHT";
    sheet.eighths = 3;
    sheet.elements = std::move(found);
    return store_->write([&](qb::Tx& tx) { return qf::store_production_sheets(tx, user_, project, {scene}, {sheet}); });
  }
  // "category:name" of the scene's visible elements, hidden ones as "-name", in stored order
  std::vector<std::string> elements(const std::string& scene) {
    std::vector<std::string> out;
    auto rows = store_->read([&](qb::Tx& tx) {
      return tx.query(
          "SELECT category, name, hidden FROM breakdown_elements WHERE scene_id = ? ORDER BY category, sort_order, "
          "name",
          {scene});
    });
    // The hidden mark goes before the category, so a hidden props row named revolver reads
    // "-props:revolver".
    for (const auto& r : rows)
      out.push_back((r["hidden"].get<int64_t>() ? "-" : "") + r["category"].get<std::string>() + ":" +
                    r["name"].get<std::string>());
    return out;
  }
  void exec(const std::string& sql, const std::vector<qb::json>& args) {
    store_->write([&](qb::Tx& tx) { tx.exec(sql, args); });
  }

  std::filesystem::path dir_;
  std::unique_ptr<qb::Store> store_;
  // Every fixture instance draws new ids, so no test sees rows from another.
  std::string user_ = qb::new_uuid(), other_ = qb::new_uuid();
  std::string project_ = qb::new_uuid(), otherProject_ = qb::new_uuid();
  std::string scene_ = qb::new_uuid(), otherScene_ = qb::new_uuid();
};

// The edited rows are marked origin 'user', which is what sets them apart from the engine's rows
// when the breakdown is stored again.
TEST_F(ProductionStore, UserEditsSurviveARebuild) {
  ASSERT_EQ(store(project_, scene_, {{"cast", "Marta"}, {"props", "revolver"}, {"props", "glass"}}), 1u);
  // moved, hidden and added by the user
  exec("UPDATE breakdown_elements SET category = 'wardrobe', origin = 'user' WHERE name = 'glass'", {});
  exec("UPDATE breakdown_elements SET hidden = 1, origin = 'user' WHERE name = 'revolver'", {});
  exec(
      "INSERT INTO breakdown_elements (id, user_id, project_id, scene_id, category, name, origin, created_at, "
      "updated_at) VALUES (?, ?, ?, ?, 'animals', 'Pigeon', 'user', ?, ?)",
      {qb::new_uuid(), user_, project_, scene_, qb::now_iso(), qb::now_iso()});
  // the rebuild finds the same things plus a new one, in another case
  ASSERT_EQ(store(project_, scene_, {{"cast", "Marta"}, {"props", "Revolver"}, {"props", "glass"}, {"sound", "bang"}}),
            1u);
  // "Revolver" differs from the stored "revolver" only in case, yet no visible props:Revolver
  // appears, so it matched the hidden user row. glass stays in wardrobe with no new props:glass,
  // and only sound:bang is added.
  EXPECT_EQ(elements(scene_), (std::vector<std::string>{"animals:Pigeon", "cast:Marta", "-props:revolver", "sound:bang",
                                                        "wardrobe:glass"}));
  // one sheet per scene, the latest
  auto sheets = store_->read([&](qb::Tx& tx) {
    return tx.query("SELECT eighths, day_night FROM breakdown_sheets WHERE scene_id = ?", {scene_});
  });
  // Two stores for the same scene leave exactly one sheet row, carrying the second sheet's values.
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0]["eighths"].get<int64_t>(), 3);
  EXPECT_EQ(sheets[0]["day_night"], "NIGHT");
}

// strip_order and day_break are set by hand between the two stores and must survive the second
// one, while int_ext still comes from the stored sheet.
TEST_F(ProductionStore, TheStripKeepsItsPlaceOnTheBoardThroughARebuild) {
  store(project_, scene_, {});
  exec("UPDATE breakdown_sheets SET strip_order = 7, day_break = 1 WHERE scene_id = ?", {scene_});
  store(project_, scene_, {});
  auto rows = store_->read([&](qb::Tx& tx) {
    return tx.query("SELECT strip_order, day_break, int_ext FROM breakdown_sheets WHERE scene_id = ?", {scene_});
  });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["strip_order"].get<int64_t>(), 7);
  EXPECT_EQ(rows[0]["day_break"].get<int64_t>(), 1);
  EXPECT_EQ(rows[0]["int_ext"], "INT");
}

// knife came only from the engine, so when the next breakdown no longer finds it, it is removed.
TEST_F(ProductionStore, EngineElementsNotFoundAgainGo) {
  store(project_, scene_, {{"props", "knife"}, {"vehicles", "car"}});
  store(project_, scene_, {{"vehicles", "car"}});
  EXPECT_EQ(elements(scene_), std::vector<std::string>{"vehicles:car"});
}

// The first call names the other user's scene under our project; the second names our scene under
// the other user's project. Both must return 0, and neither scene may get any rows.
TEST_F(ProductionStore, ScenesOfAnotherOwnerOrProjectAreNotWritten) {
  EXPECT_EQ(store(project_, otherScene_, {{"props", "knife"}}), 0u);
  EXPECT_EQ(store(otherProject_, scene_, {{"props", "knife"}}), 0u);
  EXPECT_TRUE(elements(otherScene_).empty());
  EXPECT_TRUE(elements(scene_).empty());
}

// No delete is run on breakdown_elements itself: removing the scene row alone must leave no
// elements behind.
TEST_F(ProductionStore, ElementsGoWithTheirScene) {
  store(project_, scene_, {{"props", "knife"}});
  exec("DELETE FROM scenes WHERE id = ?", {scene_});
  EXPECT_TRUE(elements(scene_).empty());
}

}  // namespace
