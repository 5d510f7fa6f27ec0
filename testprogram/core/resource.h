// SPDX-License-Identifier: MIT
/* Resource and control ids of TestMorvaneDll, shared by the resource script and every front end.
   Plain preprocessor definitions, so that the resource compiler reads them too. */
#ifndef TESTMORVANEDLL_RESOURCE_H
#define TESTMORVANEDLL_RESOURCE_H

#define IDM_ABOUTBOX 0x0010
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_TESTMORVANEDLL_DIALOG 102
#define IDR_MAINFRAME 128

#define IDC_OPEN 1000
#define IDC_CLOSE 1001
#define IDC_FILE_LOAD 1002
#define IDC_LOAD_PATH 1003
#define IDC_FILE_SAVE 1004
#define IDC_SAVE_PATH 1005
#define IDC_FILE_APPEND 1006
#define IDC_APPEND_PATH 1007
#define IDC_CSV_IMPORT 1008
#define IDC_CSV_PATH 1009
#define IDC_XML_EXPORT 1010
#define IDC_XML_PATH 1011
#define IDC_CLEAR_ALL 1012
#define IDC_LOGICAL_ADDRESS 1013
#define IDC_LOG 1014
#define IDC_DLL_VERSION 1015
#define IDC_SW_VERSION 1016

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#endif
