// The console variables of the sound system. The back-end variables are declared with their back
// ends.
#include "sound/SoundCVars.h"

// Defines the sound system's console variables, each with its console name, its default as text,
// its flags and a description that may be empty. The console name repeats the C++ name in each
// case, so a rename has to change both and the extern line in the header. They are built during
// static initialisation, whose order across source files is not fixed, so constructors of globals
// elsewhere must not rely on them.
kyCVar s_noSound("s_noSound", "0", CVF_BOOL | CVF_SOUND, "");
kyCVar s_quadraticFalloff("s_quadraticFalloff", "1", CVF_BOOL | CVF_SOUND, "");
// Here and in s_maxSoundsPerShader two numbers follow the description, 0 to 4 here and 0 to 10
// there; the other variables pass none.
kyCVar s_drawSounds("s_drawSounds", "0", CVF_INTEGER | CVF_SOUND, "", 0.0f, 4.0f);
kyCVar s_showStartSound("s_showStartSound", "0", CVF_BOOL | CVF_SOUND, "");
kyCVar s_useOcclusion("s_useOcclusion", "1", CVF_BOOL | CVF_SOUND, "");
kyCVar s_maxSoundsPerShader("s_maxSoundsPerShader", "0", CVF_INTEGER | CVF_ARCHIVE | CVF_SOUND, "", 0.0f, 10.0f);
kyCVar s_showLevelMeter("s_showLevelMeter", "0", CVF_BOOL | CVF_SOUND, "");
kyCVar s_constantAmplitude("s_constantAmplitude", "-1", CVF_FLOAT | CVF_SOUND, "");
kyCVar s_minVolume8("s_minVolume8", "0", CVF_FLOAT | CVF_SOUND, "");
kyCVar s_dotbias8("s_dotbias8", "0.7", CVF_FLOAT | CVF_SOUND, "");
kyCVar s_minVolume6("s_minVolume6", "0", CVF_FLOAT | CVF_SOUND, "");
kyCVar s_dotbias6("s_dotbias6", "0.8", CVF_FLOAT | CVF_SOUND, "");
kyCVar s_minVolume4("s_minVolume4", "0", CVF_FLOAT | CVF_SOUND, "");
kyCVar s_dotbias4("s_dotbias4", "0.9", CVF_FLOAT | CVF_SOUND, "");
kyCVar s_minVolume2("s_minVolume2", "0.25", CVF_FLOAT | CVF_SOUND, "");
kyCVar s_dotbias2("s_dotbias2", "1.1", CVF_FLOAT | CVF_SOUND, "");
kyCVar s_spatializationDecay("s_spatializationDecay", "2", CVF_FLOAT | CVF_ARCHIVE | CVF_SOUND, "");
kyCVar s_reverse("s_reverse", "0", CVF_BOOL | CVF_ARCHIVE | CVF_SOUND, "");
kyCVar s_earSeperationAlgo("s_earSeperationAlgo", "0", CVF_INTEGER | CVF_ARCHIVE | CVF_SOUND, "0: legacy ear seperation algorithm, 1: new algorithm");
kyCVar s_esa1_minVolume("s_esa1_minVolume", "0.15", CVF_FLOAT | CVF_ARCHIVE | CVF_SOUND, "");
kyCVar s_esa1_maxWindow("s_esa1_maxWindow", "0.4", CVF_FLOAT | CVF_ARCHIVE | CVF_SOUND, "");
kyCVar s_meterTopTime("s_meterTopTime", "2000", CVF_INTEGER | CVF_ARCHIVE | CVF_SOUND, "");
// In decibels 0 leaves the level as it is, and -6 about halves the amplitude, as 10^(-6/20) is
// 0.501. The two VoIP adjustments below use the same unit.
kyCVar s_volume_dB("s_volume_dB", "0", CVF_FLOAT | CVF_ARCHIVE | CVF_SOUND, "volume in dB");
kyCVar s_volume_VoIPIn_dB("s_volume_VoIPIn_dB", "0", CVF_FLOAT | CVF_ARCHIVE | CVF_SOUND, "inbound volume adjust for voip in dB");
kyCVar s_volume_VoIPOut_dB("s_volume_VoIPOut_dB", "0", CVF_FLOAT | CVF_ARCHIVE | CVF_SOUND, "outbound volume adjust for voip volume in dB");
// Written as a fraction, with 0.5 for half, and not in decibels like the three above.
kyCVar s_volume_VoIPScale("s_volume_VoIPScale", "0.5", CVF_FLOAT | CVF_ARCHIVE | CVF_SOUND, "percentage of regular volume to scale game audio to when voip is active");
kyCVar s_playDefaultSound("s_playDefaultSound", "1", CVF_BOOL | CVF_ARCHIVE | CVF_SOUND, "play a beep for missing sounds");
kyCVar s_subFraction("s_subFraction", "0.75", CVF_FLOAT | CVF_ARCHIVE | CVF_SOUND, "volume to subwoofer in 5.1");
kyCVar s_globalFraction("s_globalFraction", "0.8", CVF_FLOAT | CVF_ARCHIVE | CVF_SOUND, "volume to all speakers when not spatialized");
kyCVar s_doorDistanceAdd("s_doorDistanceAdd", "150", CVF_FLOAT | CVF_SOUND, "reduce sound volume with this distance when going through a door");
kyCVar s_singleEmitter("s_singleEmitter", "0", CVF_INTEGER | CVF_SOUND, "mute all sounds but this emitter");
kyCVar s_numberOfSpeakers("s_numberOfSpeakers", "2", CVF_ARCHIVE | CVF_SOUND, "number of speakers");
kyCVar s_force22kHz("s_force22kHz", "0", CVF_BOOL | CVF_SOUND, "");
kyCVar s_clipVolumes("s_clipVolumes", "1", CVF_BOOL | CVF_SOUND, "");
// This variable and the next are the two that carry CVF_INIT.
kyCVar s_realTimeDecoding("s_realTimeDecoding", "1", CVF_BOOL | CVF_INIT | CVF_SOUND, "");
kyCVar s_loadSoundsOnDemand("s_loadSoundsOnDemand", "0", CVF_BOOL | CVF_INIT | CVF_SOUND, "enable on demand loading of sounds");
kyCVar s_showPurgedSounds("s_showPurgedSounds", "0", CVF_BOOL | CVF_SOUND, "print a warning if a purged sample is played");
kyCVar s_drawSoundScale("s_drawSoundScale", "0.1", CVF_FLOAT | CVF_SOUND, "");
// A full block packs 128 samples, 256 bytes as PCM, into 68 bytes, a little under four to one.
kyCVar s_useAdpcmCompression("s_useAdpcmCompression", "1", CVF_BOOL | CVF_ARCHIVE | CVF_SOUND, "Use adpcm compression on single channel uncompressed samples");
kyCVar s_maxLowPrioritySounds("s_maxLowPrioritySounds", "8", CVF_INTEGER | CVF_ARCHIVE | CVF_SOUND, "Maximum number of low priority sounds which can be active at once");
