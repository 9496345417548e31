// The back ends whose device drivers are not built: they fail to open, with the reason printed.
#include "sound/hardware/AudioBackEnds.h"

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "sound/SoundCVars.h"

bool kyAudioHardwareUnopened::Initialize() {
  kyLib::common->Printf("%s sound output is not available in this build; sound is off\n", driver);
  s_noSound.SetBool(true);
  return false;
}
