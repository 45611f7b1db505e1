#pragma once
// GUI test translation units: the wx header and GoogleTest, parsed once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <quilmo_pch_ui.h>
