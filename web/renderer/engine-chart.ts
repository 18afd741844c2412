export { default as embed, vega } from "vega-embed";
export { expressionInterpreter } from "vega-interpreter";
