#pragma once
#include <quilmo_pch_core.h>
#include <wx/dataview.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/wx.h>
