<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="12001">
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
</TS>
