// The console variables of the sound system; each is read by the code whose behaviour it sets.
#pragma once

#include "corelib/host/CVar.h"

// Declares the console variables for the code that reads them; the objects and their defaults are
// in SoundCVars.cpp, so a new variable needs a line in both, and one that is declared and used but
// not defined fails at link time.
extern kyCVar s_noSound;
extern kyCVar s_quadraticFalloff;
extern kyCVar s_drawSounds;
extern kyCVar s_showStartSound;
extern kyCVar s_useOcclusion;
extern kyCVar s_maxSoundsPerShader;
extern kyCVar s_showLevelMeter;
extern kyCVar s_constantAmplitude;
extern kyCVar s_minVolume8;
extern kyCVar s_dotbias8;
extern kyCVar s_minVolume6;
extern kyCVar s_dotbias6;
extern kyCVar s_minVolume4;
extern kyCVar s_dotbias4;
extern kyCVar s_minVolume2;
extern kyCVar s_dotbias2;
extern kyCVar s_spatializationDecay;
extern kyCVar s_reverse;
// The spelling is part of the name, in the definition and on the console alike, so it must stay
// the same in all three places.
extern kyCVar s_earSeperationAlgo;
extern kyCVar s_esa1_minVolume;
extern kyCVar s_esa1_maxWindow;
extern kyCVar s_meterTopTime;
extern kyCVar s_volume_dB;
extern kyCVar s_volume_VoIPIn_dB;
extern kyCVar s_volume_VoIPOut_dB;
extern kyCVar s_volume_VoIPScale;
extern kyCVar s_playDefaultSound;
extern kyCVar s_subFraction;
extern kyCVar s_globalFraction;
extern kyCVar s_doorDistanceAdd;
extern kyCVar s_singleEmitter;
extern kyCVar s_numberOfSpeakers;
extern kyCVar s_force22kHz;
extern kyCVar s_clipVolumes;
extern kyCVar s_realTimeDecoding;
extern kyCVar s_loadSoundsOnDemand;
extern kyCVar s_showPurgedSounds;
extern kyCVar s_drawSoundScale;
extern kyCVar s_useAdpcmCompression;
extern kyCVar s_maxLowPrioritySounds;
// Declared with the choice of back end.
extern kyCVar s_driver;
