// Shared start of the field-editor tests: a fresh headless screen and key
// queue under a fixed clock, the editor's state, and the SET words and
// colours it reads at their plain values.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "interp/error.h"
#include "interp/set_command.h"
#include "base/set_words.h"
#include "platform/test_hooks.h"
#include "screen/get_editor.h"
#include "screen/picture.h"
#include "services/console.h"

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_platform_reset();
    ASSERT_TRUE(test_set_clock("2026-01-05 10:00:00"));
    con_reset();
    con_detect_video();
    get_editor_reset();
    picture_functions = PictureFunctions{};
    plain_settings();
    set_bell = true;
    std::strcpy(set_delimiter_chars, "::");
    colour_standard = 0x07;
    colour_enhanced = 0x70;
  }
  void TearDown() override {
    plain_settings();
    get_editor_reset();
  }
  static void plain_settings() {
    set_confirm = set_intensity = false;
    set_delimiters = 0;
    on_key_number = 0;
  }
};
