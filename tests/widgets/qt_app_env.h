// One QApplication for the whole test program (offscreen platform from the test environment).
#pragma once
#include <QApplication>
#include <gtest/gtest.h>

namespace widgets_test {

class qt_app_env : public ::testing::Environment {
public:
    // Kept to the end of the program, as every test program keeps its application: Qt's
    // offscreen platform does not free its screen and cursor when the application goes.
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "widgets_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
};

inline ::testing::Environment* const registered_env = ::testing::AddGlobalTestEnvironment(new qt_app_env);

}  // namespace widgets_test
