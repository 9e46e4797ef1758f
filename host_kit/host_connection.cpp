#include "host_connection.h"

namespace {

// A host without visualisation or DSP: nothing is shown, samples pass unchanged.
void NoVisualisationStart(int, int) {}
void NoVisualisationEnd() {}
void NoPcm(void*, int, int, int) {}
int NoMode() {
  return 0;
}
int NoSpectrum(void*, int, int) {
  return 0;
}
int NoWaveMode(int* spectrum_channels, int* wave_channels) {
  if (spectrum_channels != nullptr) *spectrum_channels = 0;
  if (wave_channels != nullptr) *wave_channels = 0;
  return 0;
}
int NoWave(void*, int) {
  return 0;
}
void NoVisualisationInfo(int, int) {}
int NoDsp() {
  return 0;
}
int SamplesUnchanged(short*, int count, int, int, int) {
  return count;
}
void NoStreamInfo(int, int, int, int) {}

template <typename Operation>
Operation Or(Operation given, Operation fallback) {
  return given != nullptr ? given : fallback;
}

}  // namespace

void ConnectHost(In_Module* module, const HostSide& host) {
  const HostOperations& operations = host.operations;
  module->hMainWindow = host.main_window;
  module->hDllInstance = host.instance;
  module->outMod = host.output;
  module->SAVSAInit = Or(operations.SAVSAInit, NoVisualisationStart);
  module->SAVSADeInit = Or(operations.SAVSADeInit, NoVisualisationEnd);
  module->SAAddPCMData = Or(operations.SAAddPCMData, NoPcm);
  module->SAGetMode = NoMode;
  module->SAAdd = NoSpectrum;
  module->VSAAddPCMData = Or(operations.VSAAddPCMData, NoPcm);
  module->VSAGetMode = NoWaveMode;
  module->VSAAdd = NoWave;
  module->VSASetInfo = Or(operations.VSASetInfo, NoVisualisationInfo);
  module->dsp_isactive = NoDsp;
  module->dsp_dosamples = SamplesUnchanged;
  module->SetInfo = Or(operations.SetInfo, NoStreamInfo);
  if (host.output != nullptr) {
    host.output->hMainWindow = host.main_window;
    host.output->hDllInstance = host.instance;
  }
}
