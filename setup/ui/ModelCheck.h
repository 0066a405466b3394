#pragma once
// Whether the suite supports this board: a registry override, the maker's
// board library NvAcpi.dll beside the program (its board information and one
// firmware item), the processor's CPUID signature and the SMBIOS base-board
// name. TMainFormChecks::IsModelSupported (MainFormChecks.h) runs the check.

#include "MainFormChecks.h"

#include <windows.h>

#include <cstdint>
#include <string>

// The four result registers of CPUID, in this order.
struct CpuidResult {
    uint32_t eax;
    uint32_t ebx;
    uint32_t ecx;
    uint32_t edx;
};

// Trace sink of the check: the texts are formatted nowhere and seen by no one.
void ModelCheckTrace(const char* format, ...);

// Executes CPUID with EAX = leaf and ECX = subLeaf; always 1.
int CpuidEx(uint32_t leaf, uint32_t subLeaf, CpuidResult* result);
// CpuidEx with sub-leaf 0, or the test source when one is set.
int Cpuid(CpuidResult* result, uint32_t leaf);

// An Intel processor ("Genu...") of signature 0x306Cx or 0x4067x.
bool IsIntel8And9XXCpu();
// The base-board product name holds "kq58x" in any letter case.
bool IsOrion();
// Product string of the first SMBIOS Base Board structure; empty when none.
std::string ReadBoardProductName();

// Physical-memory access for the SMBIOS memory scan. The two pointers are
// empty at start and nothing in the program sets them, so the callbacks map
// nothing.
using MapPhysicalMemoryFn = void* (*)(uint32_t address, uint32_t length);
using UnmapPhysicalMemoryFn = void (*)(void* p, uint32_t reserved);
extern MapPhysicalMemoryFn MapPhysicalMemoryProc;
extern UnmapPhysicalMemoryFn UnmapPhysicalMemoryProc;
// The callbacks handed to the SMBIOS reader.
const BYTE* MapPhysicalMemory(DWORD address, DWORD length);
void UnmapPhysicalMemory(const BYTE* p);

// Test seam: tests give the processor test chosen CPUID answers through this
// source (null restores the instruction). The program never sets it.
using CpuidSourceFn = int (*)(uint32_t leaf, uint32_t subLeaf, CpuidResult* result);
void SetCpuidSource(CpuidSourceFn source);
