// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers for the preset tests: a plug-in stand-in holding the real parameter table, and a
// temporary home folder that HOME points at (the real one is never touched).
#pragma once

#include "iplug/IEditorDelegate.h"
#include "plugin/Parameters.h"
#include "services/PresetManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace morl3test
{
using BrisvaleAudio::defineParameters;
using BrisvaleAudio::kNumParams;

/// The plug-in as the preset manager sees it: the parameter objects and nothing else.
class ParamHost : public iplug::IEditorDelegate
{
public:
    /// The plug-in's 86 parameters, at their defaults.
    ParamHost()
        : ParamHost (kNumParams)
    {
        defineParameters (mParams.get());
    }
    /// `n` undefined parameters, for tests that define their own.
    explicit ParamHost (int n)
        : mParams (std::make_unique<iplug::IParam[]> (static_cast<std::size_t> (n)))
        , mCount (n)
    {
    }

    iplug::IParam* GetParam (int i) override
    {
        return i >= 0 && i < mCount ? &mParams[static_cast<std::size_t> (i)] : nullptr;
    }
    const iplug::IParam* GetParam (int i) const override
    {
        return i >= 0 && i < mCount ? &mParams[static_cast<std::size_t> (i)] : nullptr;
    }
    int NParams() const override { return mCount; }
    double GetSampleRate() const override { return 48000.0; }
    const iplug::EditorSize& GetEditorSize() const override { return mNoEditor; } // never opened
    void BeginInformHostOfParamChangeFromUI (int) override { }
    void SendParameterValueFromUI (int, double) override { }
    void EndInformHostOfParamChangeFromUI (int) override { }

    iplug::IParam& operator[] (int i) { return mParams[static_cast<std::size_t> (i)]; }
    double value (int i) const { return mParams[static_cast<std::size_t> (i)].Value(); }

    std::vector<double> values() const
    {
        std::vector<double> v;
        for (int i = 0; i < mCount; ++i)
            v.push_back (value (i));
        return v;
    }

private:
    std::unique_ptr<iplug::IParam[]> mParams;
    int mCount;
    iplug::EditorSize mNoEditor;
};

/// Every parameter away from its default: stepped ones at the other end of their range, doubles at
/// multiples of 1/8 (exact in binary, at most 6 significant digits), different for each index.
inline void setAwayFromDefaults (ParamHost& host)
{
    for (int i = 0; i < host.NParams(); ++i)
    {
        auto& p = host[i];
        if (p.GetStepped())
            p.Set (p.Value() == p.GetMax() ? p.GetMin() : p.GetMax());
        else
            p.Set (std::round ((p.GetMin() + 0.3 * (p.GetMax() - p.GetMin()) + 0.125 * i) * 8.0) / 8.0);
    }
}

/// Sets an environment variable for the life of the object (nullopt: unset), then restores it.
class ScopedEnv
{
public:
    ScopedEnv (const char* name, std::optional<std::string> value)
        : mName (name)
    {
        if (const char* old = std::getenv (name))
            mOld = old;
        apply (value);
    }
    ~ScopedEnv() { apply (mOld); }
    ScopedEnv (const ScopedEnv&) = delete;
    ScopedEnv& operator= (const ScopedEnv&) = delete;

private:
    void apply (const std::optional<std::string>& v)
    {
        if (v)
            ::setenv (mName.c_str(), v->c_str(), 1);
        else
            ::unsetenv (mName.c_str());
    }
    std::string mName;
    std::optional<std::string> mOld;
};

inline std::string readText (const std::filesystem::path& p)
{
    std::ifstream in (p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeText (const std::filesystem::path& p, const std::string& text)
{
    std::ofstream out (p, std::ios::binary | std::ios::trunc);
    out << text;
}

/// A fresh temporary root with HOME = <root>/home (existing, empty) and XDG_DATA_HOME unset.
class TempHomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/morl3-presets-XXXXXX";
        ASSERT_NE (::mkdtemp (pattern), nullptr);
        mRoot = pattern;
        std::filesystem::create_directory (home());
        mHome.emplace ("HOME", home().string());
        mXdg.emplace ("XDG_DATA_HOME", std::nullopt);
    }
    void TearDown() override
    {
        mXdg.reset();
        mHome.reset();
        std::error_code ec;
        std::filesystem::remove_all (mRoot, ec);
    }

    const std::filesystem::path& root() const { return mRoot; }
    std::filesystem::path home() const { return mRoot / "home"; }
    /// Where the presets of this home live.
    std::filesystem::path presetDir() const { return home() / ".local/share/BrisvaleAudio/MO-RL3/Presets"; }

    /// A manager initialised like the plug-in does it.
    static BrisvaleAudio::PresetManager makeManager()
    {
        BrisvaleAudio::PresetManager m;
        m.init ({}, ".morl3");
        return m;
    }

    /// Every file and folder below the root, relative to it, sorted.
    std::vector<std::string> tree() const
    {
        std::vector<std::string> all;
        for (const auto& e : std::filesystem::recursive_directory_iterator (mRoot))
            all.push_back (std::filesystem::relative (e.path(), mRoot).string());
        std::sort (all.begin(), all.end());
        return all;
    }

private:
    std::filesystem::path mRoot;
    std::optional<ScopedEnv> mHome, mXdg;
};
} // namespace morl3test
