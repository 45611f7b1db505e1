#pragma once
// Test translation units: the core header and GoogleTest, parsed once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <quilmo_pch_core.h>
