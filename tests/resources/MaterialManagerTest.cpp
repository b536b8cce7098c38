// The material manager: which documents it loads, and a failed reload keeping the last good value.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "halvo/resources/MaterialManager.h"

namespace fs = std::filesystem;

TEST(MaterialManager, LoadsMetallicRoughnessOnlyAndKeepsTheOldValueOnReloadFailure) {
    const fs::path dir = fs::temp_directory_path() / ("halvo_materials_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Opening without append replaces the old text, and the temporary stream closes at the end of
    // the statement, so a reload reads the whole new document.
    auto write = [&](const char* name, const std::string& text) { std::ofstream(dir / name) << text; };
    write("soldier.xml", "<material><type>MetallicRoughness</type><alpha_cutoff>0.25</alpha_cutoff></material>");
    write("shiny.xml", "<material><type>SpecularGlossiness</type></material>");

    // With no scheduler, get() and reloadAll() have done their loading when they return.
    auto manager = std::make_shared<halvo::MaterialManager>(nullptr);
    manager->addSearchPath(dir);
    auto soldier = manager->get("soldier");
    ASSERT_NE(soldier->value(), nullptr);
    EXPECT_FLOAT_EQ(soldier->value()->alphaCutoff, 0.25f);
    // Well-formed XML of an unsupported type ends like a missing file: a resource without a value.
    EXPECT_EQ(manager->get("shiny")->value(), nullptr);
    EXPECT_EQ(manager->get("missing")->value(), nullptr);

    // Holding the old value keeps its address from being reused, so the inequality below proves a
    // new object.
    auto before = soldier->value();
    write("soldier.xml", "<material><type>MetallicRoughness</type><alpha_cutoff>0.75</alpha_cutoff></material>");
    manager->reloadAll();
    EXPECT_FLOAT_EQ(soldier->value()->alphaCutoff, 0.75f) << "replaced";
    EXPECT_NE(soldier->value(), before);
    write("soldier.xml", "<material><type>Broken");
    manager->reloadAll();
    EXPECT_FLOAT_EQ(soldier->value()->alphaCutoff, 0.75f) << "kept";
    fs::remove_all(dir);
}
