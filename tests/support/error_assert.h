#pragma once

#include <gtest/gtest.h>

#include <string>

// Runs `statement`, expects it to throw `ErrorClass`, and checks its code and
// exact message.
#define EXPECT_VREL_ERROR(statement, ErrorClass, expectedCode, expectedMessage) \
    do {                                                                        \
        bool thrown_ = false;                                                   \
        try {                                                                   \
            statement;                                                          \
        } catch (const ErrorClass& error_) {                                    \
            thrown_ = true;                                                     \
            EXPECT_EQ(error_.code, static_cast<int32_t>(expectedCode));         \
            EXPECT_EQ(error_.message, std::string(expectedMessage));            \
        }                                                                       \
        EXPECT_TRUE(thrown_) << "expected " #ErrorClass " from " #statement;    \
    } while (0)
