// A saved-state chunk as the host stores it: a header and fSize bytes of data.
#pragma once

#include "AAX.h"

struct AAX_SPlugInChunk {
  int32_t fSize = 0;  // bytes in fData
  int32_t fVersion = 0;
  AAX_CTypeID fManufacturerID = 0;
  AAX_CTypeID fProductID = 0;
  AAX_CTypeID fPlugInID = 0;
  AAX_CTypeID fChunkID = 0;
  unsigned char fName[32] = {};
  char fData[1] = {};  // the host allocates the header plus fSize bytes
};

// Bytes a host allocates for a chunk holding dataSize bytes.
constexpr uint32_t AAX_ChunkAllocationSize(uint32_t dataSize) {
  return uint32_t(sizeof(AAX_SPlugInChunk)) + dataSize;
}
