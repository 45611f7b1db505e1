// What every program that sends audio to AssemblyAI says the same way: the speech
// models it asks for and the names its transcripts give the speakers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quilmo::shell {

/// The models asked for, in order of preference.
const std::vector<std::string>& assemblyai_speech_models();

/// A speaker label as the transcripts show it: "Speaker 1" for A (Z is 26), else
/// "Speaker " and the label in upper case ("Speaker 3", "Speaker AB").
std::string assemblyai_speaker_name(std::string_view label);

}  // namespace quilmo::shell
