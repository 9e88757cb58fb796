// Basic types of the host-format SDK layer: results, identifiers, properties, stem formats.
#pragma once

#include <cstdint>

using AAX_Result = int32_t;
using AAX_CTypeID = uint32_t; // four-character identifier, first character in the top byte
using AAX_CPropertyValue = int32_t;
using AAX_CBoolean = uint8_t;
using AAX_CParamID = const char*; // a parameter's host identifier, a NUL-terminated text
using AAX_CFieldIndex = int32_t;
using AAX_CProcPtrID = int32_t;

enum AAX_EError : AAX_Result {
  AAX_SUCCESS = 0,
  AAX_ERROR_INVALID_PARAMETER_ID = -20001,
  AAX_ERROR_INVALID_STRING_CONVERSION = -20002,
  AAX_ERROR_NULL_OBJECT = -20004,
  AAX_ERROR_INVALID_CHUNK_INDEX = -20006,
  AAX_ERROR_INVALID_CHUNK_ID = -20007,
  AAX_ERROR_INVALID_ARGUMENT = -20008,
  AAX_ERROR_NULL_ARGUMENT = -20009,
  AAX_ERROR_UNIMPLEMENTED = -20010,
  AAX_ERROR_INVALID_PARAMETER_INDEX = -20011,
  AAX_ERROR_NOT_INITIALIZED = -20012,
  AAX_ERROR_UNKNOWN_EXCEPTION = -20042,
};

// The name of a result code, for traces and messages; null for a code this layer does not define.
constexpr const char* AAX_ResultName(AAX_Result result) {
  switch (result) {
  case AAX_SUCCESS:
    return "AAX_SUCCESS";
  case AAX_ERROR_INVALID_PARAMETER_ID:
    return "AAX_ERROR_INVALID_PARAMETER_ID";
  case AAX_ERROR_INVALID_STRING_CONVERSION:
    return "AAX_ERROR_INVALID_STRING_CONVERSION";
  case AAX_ERROR_NULL_OBJECT:
    return "AAX_ERROR_NULL_OBJECT";
  case AAX_ERROR_INVALID_CHUNK_INDEX:
    return "AAX_ERROR_INVALID_CHUNK_INDEX";
  case AAX_ERROR_INVALID_CHUNK_ID:
    return "AAX_ERROR_INVALID_CHUNK_ID";
  case AAX_ERROR_INVALID_ARGUMENT:
    return "AAX_ERROR_INVALID_ARGUMENT";
  case AAX_ERROR_NULL_ARGUMENT:
    return "AAX_ERROR_NULL_ARGUMENT";
  case AAX_ERROR_UNIMPLEMENTED:
    return "AAX_ERROR_UNIMPLEMENTED";
  case AAX_ERROR_INVALID_PARAMETER_INDEX:
    return "AAX_ERROR_INVALID_PARAMETER_INDEX";
  case AAX_ERROR_NOT_INITIALIZED:
    return "AAX_ERROR_NOT_INITIALIZED";
  case AAX_ERROR_UNKNOWN_EXCEPTION:
    return "AAX_ERROR_UNKNOWN_EXCEPTION";
  default:
    return nullptr;
  }
}

constexpr AAX_CTypeID AAX_FourCC(const char (&s)[5]) {
  return (AAX_CTypeID(uint8_t(s[0])) << 24) | (AAX_CTypeID(uint8_t(s[1])) << 16) |
         (AAX_CTypeID(uint8_t(s[2])) << 8) | AAX_CTypeID(uint8_t(s[3]));
}

// Events a host tells an instance of, through NotificationReceived.
enum AAX_ENotificationEvent : AAX_CTypeID {
  // The host is about to start sending audio from a new point, with no data: the instance lets go of
  // what it holds of earlier audio and starts from its present settings.
  AAX_eNotificationEvent_PlaybackStarting = AAX_FourCC("ANps"),
};

// Component properties, by number.
enum AAX_EProperty : int32_t {
  AAX_eProperty_ManufacturerID = 11,
  AAX_eProperty_ProductID = 12,
  AAX_eProperty_PlugInID_Native = 13,
  AAX_eProperty_PlugInID_AudioSuite = 14,
  AAX_eProperty_InputStemFormat = 51,
  AAX_eProperty_OutputStemFormat = 52,
  AAX_eProperty_LatencyContribution = 56,
  AAX_eProperty_CanBypass = 60,
  AAX_eProperty_SupportsSideChainInput = 151,
  AAX_eProperty_UsesClientGUI = 300,
  AAX_eProperty_HybridOutputStemFormat = 304,
  AAX_eProperty_UsesTransport = 306,
};

// Stem formats: the low 16 bits are the channel count.
enum AAX_EStemFormat : uint32_t {
  AAX_eStemFormat_Mono = 0x00000001,
  AAX_eStemFormat_Stereo = 0x00010002,
  AAX_eStemFormat_LCR = 0x00020003,
  AAX_eStemFormat_Quad = 0x000E0004,
  AAX_eStemFormat_5_0 = 0x00050005,
  AAX_eStemFormat_5_1 = 0x00060006,
  AAX_eStemFormat_6_1 = 0x000B0007,
  AAX_eStemFormat_7_1_DTS = 0x000C0008,
  AAX_eStemFormat_7_0_2 = 0x00120009,
  AAX_eStemFormat_7_1_2 = 0x000D000A,
  AAX_eStemFormat_Ambi_3_ACN = 0x00130010,
  AAX_eStemFormat_None = 0xFF9C0000,
};

enum AAX_EMIDINodeType : int32_t {
  AAX_eMIDINodeType_LocalInput = 0,
  AAX_eMIDINodeType_LocalOutput = 1,
  AAX_eMIDINodeType_Global = 2,
  AAX_eMIDINodeType_Transport = 3,
};

// Identifiers of the creation procedures an effect registers.
enum AAX_EProcPtrID : AAX_CProcPtrID {
  AAX_eProcPtrID_Create_EffectParameters = 0,
  AAX_eProcPtrID_Create_EffectGUI = 1,
};

enum AAX_EPlugInCategory : uint32_t {
  AAX_ePlugInCategory_None = 0,
  AAX_ePlugInCategory_EQ = 1,
};

// Creation procedures travel as a generic function pointer; their identifier tells their real type.
using AAX_CProcPtr = void (*)();
class AAX_IEffectParameters;
class AAX_IEffectGUI;
using AAX_CCreateEffectParametersProc =
    AAX_IEffectParameters* (*)();                       // AAX_eProcPtrID_Create_EffectParameters
using AAX_CCreateEffectGUIProc = AAX_IEffectGUI* (*)(); // AAX_eProcPtrID_Create_EffectGUI

struct AAX_Point {
  float vert = 0.0f; // height
  float horz = 0.0f; // width
};
