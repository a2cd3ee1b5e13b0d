/*
 * An empty class in a header that itself includes nothing else.
 */
#pragma once
class Window {};
