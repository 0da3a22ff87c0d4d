#include "app/decode_ahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/decode_plan.h"
#include "app/picture_preparation.h"
#include "bmp_bytes.h"
#include "image/image.h"
#include "loaders/image_loader.h"
#include "print/printer.h"
#include "support/recording_print_device.h"
#include "settings/print_settings.h"
#include "support/temp_dir.h"
#include "vrel/error.h"

namespace {

using testsupport::TempDir;

class DecodeAheadTest : public testing::Test {
protected:
    vrel::PrintSettings settings;
    vrel::PrintRecording recording;
    vrel::Printer printer{
        std::make_unique<vrel::RecordingPrintDevice>(recording, vrel::DeviceCaps{2480, 3508, 300, 300}), settings};
    app::DecodePlan plan{printer, settings};
    TempDir dir;
    std::vector<app::DecodeAhead::Entry> entries;

    // Pictures of sides 2 + i; entry `bad` is damaged.
    void addPictures(int count, int bad = -1) {
        for (int i = 0; i < count; ++i) {
            const std::string name = std::to_string(i) + ".bmp";
            const auto bytes = i == bad ? std::vector<unsigned char>{'B', 'M', 0, 1} : apptest::bmp(2 + i, 2 + i);
            entries.push_back({dir.write(name, bytes), vrel::KindBmp, {}});
        }
    }

    // Takes every picture in order: each one's width, or "!" for a failure.
    std::vector<std::string> takeAll(app::DecodeAhead& ahead) {
        std::vector<std::string> taken;
        for (size_t i = 0; i < entries.size(); ++i) {
            vrel::Image image;
            try {
                ahead.take(i, static_cast<int64_t>(i), image);
                taken.push_back(std::to_string(image.width()));
            } catch (const vrel::Error&) {
                taken.push_back("!");
            }
        }
        return taken;
    }
};

TEST_F(DecodeAheadTest, PicturesComeInListOrderWithinTheirBudget) {
    addPictures(12, 5);
    const std::vector<std::string> expected{"2", "3", "4", "5", "6", "!", "8", "9", "10", "11", "12", "13"};
    const uint64_t largest = app::preparationBytes(13, 13);
    struct Case {
        const char* name;
        uint64_t budget;
    };
    const Case cases[] = {
        {"ample", vrel::memoryBudget},
        {"two pictures' worth", 2 * largest},
        {"less than any one picture: each alone", 100},
    };
    for (const Case& c : cases) {
        for (const size_t threads : {1u, 4u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " workers");
            app::DecodeAhead ahead(entries, settings, plan, threads, c.budget);
            EXPECT_EQ(takeAll(ahead), expected);
            EXPECT_LE(ahead.mostReserved(), c.budget);
            EXPECT_GT(ahead.mostReserved(), 0u);
        }
    }
}

// Workers waiting for the budget must not hold up a job that stops early.
TEST_F(DecodeAheadTest, AJobThatStopsEarlyIsNotHeldUp) {
    addPictures(20);
    for (const uint64_t budget : {uint64_t{100}, vrel::memoryBudget}) {
        app::DecodeAhead ahead(entries, settings, plan, 4, budget);
        vrel::Image image;
        ahead.take(0, 0, image);
        EXPECT_EQ(image.width(), 2);
    }
}

// A worker fits each picture to the cell it expects; when the job draws it
// in a cell of another size after all, it gets the picture fitted to that.
TEST_F(DecodeAheadTest, PicturesComeFittedToTheCellTheyAreDrawnIn) {
    settings.layoutIndex = 6;
    recording.takesFittedPictures = true;
    vrel::Printer fitting{
        std::make_unique<vrel::RecordingPrintDevice>(recording, vrel::DeviceCaps{2480, 3508, 300, 300}), settings};
    const app::DecodePlan fittingPlan{fitting, settings};
    addPictures(6);
    auto sizeOf = [&](int64_t cell) {
        const vrel::Rect area = fitting.imageAreaOf(cell);
        return std::pair{area.width, area.height};
    };
    // From the third entry on, each is drawn some cells on, in cells of
    // other sizes than those it would have had.
    int64_t shift = 1;
    auto differs = [&] {
        for (int64_t i = 2; i < 6; ++i)
            if (sizeOf(i) == sizeOf(i + shift)) return false;
        return true;
    };
    while (shift < fitting.cellsPerPage() && !differs()) ++shift;
    ASSERT_LT(shift, fitting.cellsPerPage());
    for (const size_t threads : {0u, 1u, 4u}) {
        SCOPED_TRACE(std::to_string(threads) + " workers");
        app::DecodeAhead ahead(entries, settings, fittingPlan, threads);
        for (size_t i = 0; i < entries.size(); ++i) {
            const int64_t cell = i < 2 ? int64_t(i) : int64_t(i) + shift;
            vrel::Image image;
            ahead.take(i, cell, image);
            EXPECT_EQ(std::pair(image.fittedAreaWidth, image.fittedAreaHeight), sizeOf(cell)) << i;
            EXPECT_EQ(image.width(), int32_t(2 + i)) << "small pictures stay whole";
        }
    }
}

}  // namespace
