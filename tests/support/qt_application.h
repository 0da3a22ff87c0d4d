#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>

#include "print/jpeg_writer_lookup.h"

namespace testsupport {

// One QApplication for the whole test program, on the offscreen platform
// unless the environment names another. The program's JPEG writer comes
// first, as the program itself arranges it.
class QtApplicationEnvironment : public ::testing::Environment {
public:
    explicit QtApplicationEnvironment(std::string name) : name_(std::move(name)) {}

    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        vrel::preferOwnJpegWriter();
        argv_[0] = name_.data();
        application_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { application_.reset(); }

private:
    std::string name_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> application_;
};

}  // namespace testsupport
