/*
 * Defines an empty class and includes nothing, so it depends on no other header.
 */
#pragma once
class Import {};
